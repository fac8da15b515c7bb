// Sound kit stand-in: the stream manager and its devices over the game's
// low-level I/O object.
#include "wwise/wwise_io.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/call_log.h"
#include "win32/win_kernel.h"

namespace {

// One device: its settings, its game object and the thread that runs its
// requests one at a time.
class stream_device {
 public:
  // The thread starts inside the constructor and waits at once for work.
  stream_device(AkDeviceID id, const AkDeviceSettings& settings, AK::IAkLowLevelIO* io)
      : id_(id), settings_(settings), io_(io), thread_([this] { run(); }) {}
  // Requests already queued are still carried out, because the thread leaves only once its queue
  // is empty. The join can therefore last as long as those transfers do.
  ~stream_device() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Runs the work on the device's thread and waits for it.
  AKRESULT call(const std::function<AKRESULT()>& work) {
    auto done = std::make_shared<request>();
    done->work = work;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) return AK_Fail;
      queue_.push_back(done);
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> guard(lock_);
    // The work may have finished before this wait begins. Testing the flag under the lock means
    // that an earlier notification isn't missed.
    finished_.wait(guard, [&] { return done->finished; });
    return done->result;
  }

  AkDeviceID id() const { return id_; }
  const AkDeviceSettings& settings() const { return settings_; }
  AK::IAkLowLevelIO* io() const { return io_; }

 private:
  struct request {
    std::function<AKRESULT()> work;
    AKRESULT result = AK_Fail;
    bool finished = false;
  };
  // Holds the lock except while work runs, so other callers can queue requests during a long
  // transfer.
  void run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      // The wait ended with nothing queued, which can only mean stopping.
      if (queue_.empty()) return;
      std::shared_ptr<request> next = queue_.front();
      queue_.erase(queue_.begin());
      guard.unlock();
      const AKRESULT result = next->work();
      guard.lock();
      next->result = result;
      next->finished = true;
      // All callers share one condition variable, so each is woken and looks at its own request.
      finished_.notify_all();
    }
  }

  AkDeviceID id_;
  AkDeviceSettings settings_;
  AK::IAkLowLevelIO* io_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::shared_ptr<request>> queue_;
  bool stopping_ = false;
  // Declared last because members are built in declaration order: run() uses the lock, the
  // conditions, the queue and the flag, which must exist before the thread starts.
  std::thread thread_;
};

class stream_manager final : public AK::IAkStreamMgr {
 public:
  void Destroy() override;
  std::mutex lock;
  std::map<AkDeviceID, std::shared_ptr<stream_device>> devices;
  AkDeviceID next_id = 0;
};

// Guards the manager pointer. Where both locks are needed this one is taken first and the
// manager's own second; reversing the order anywhere could deadlock.
std::mutex manager_lock;
stream_manager* manager = nullptr;

void logged(const char* call, const std::string& args, AKRESULT result) {
  platform::call_log_record("wwise_io", call, args + " -> " + std::to_string(static_cast<int>(result)));
}

// Returns a shared reference, so a device removed from the map during a read lives on until that
// reader lets go.
std::shared_ptr<stream_device> find_device(AkDeviceID id) {
  std::lock_guard<std::mutex> guard(manager_lock);
  if (manager == nullptr) return nullptr;
  std::lock_guard<std::mutex> inner(manager->lock);
  auto it = manager->devices.find(id);
  return it != manager->devices.end() ? it->second : nullptr;
}

void stream_manager::Destroy() {
  std::map<AkDeviceID, std::shared_ptr<stream_device>> ending;
  {
    std::lock_guard<std::mutex> guard(manager_lock);
    if (manager != this) return;
    // Clearing the pointer under the lock makes later lookups find no manager. The devices are
    // then ended outside the block, so no lock is held while their threads are joined, and the
    // guard on the member lock is released before the object is deleted.
    manager = nullptr;
    std::lock_guard<std::mutex> inner(lock);
    ending.swap(devices);
  }
  ending.clear();  // each device's thread ends here
  platform::call_log_record("wwise", "StreamMgr::Destroy");
  delete this;
}

// The transfers of one whole-file read, on the device's thread.
AKRESULT read_whole(stream_device& device, AkFileID file_id, AkFileSystemFlags flags, std::vector<AkUInt8>* out) {
  AK::IAkLowLevelIO* io = device.io();
  AkFileDesc file{};
  AKRESULT result = io->low_level_io_open_by_id(file_id, AK_OpenModeRead, &flags, file);
  logged("Open", std::to_string(file_id), result);
  if (result != AK_Success) return result;
  const bool blocking = (device.settings().uSchedulerTypeFlags & AK_SCHEDULER_BLOCKING) != 0;
  const AkUInt32 block = io->low_level_io_get_block_size(file) > 0 ? io->low_level_io_get_block_size(file) : 1;
  AkUInt32 chunk = device.settings().uGranularity > 0 ? device.settings().uGranularity : block;
  // Rounds up to whole blocks: a granularity of 5000 with blocks of 2048 gives 3 blocks, 6144
  // bytes.
  chunk = (chunk + block - 1) / block * block;
  // Unbuffered transfers need their buffer on a sector boundary.
  auto* buffer = static_cast<AkUInt8*>(std::aligned_alloc(2048, (chunk + 2047) / 2048 * 2048));
  // A manual-reset event, which stays signalled once set, so it is reset before each transfer. A
  // blocking device goes without one.
  HANDLE event = blocking ? nullptr : CreateEventA(nullptr, TRUE, FALSE, nullptr);
  out->clear();
  AkInt64 offset = 0;
  while (buffer != nullptr && offset < file.iFileSize) {
    OVERLAPPED overlapped{};
    // The 64-bit file position is split into the two 32-bit halves that OVERLAPPED takes.
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    overlapped.hEvent = event;
    if (event != nullptr) ResetEvent(event);
    AkIOTransferInfo transfer{&overlapped, chunk, 0, 0, {}};
    result = io->low_level_io_read(file, buffer, transfer);
    while (result == AK_NoDataReady) {
      // Wakes at the latest after 10 ms and asks again, so progress doesn't hang on the event
      // alone.
      WaitForSingleObject(event, 10);
      result = io->low_level_io_get_async_result(file, transfer);
    }
    if (result != AK_DataReady && result != AK_NoMoreData) break;
    out->insert(out->end(), buffer, buffer + transfer.uSizeTransferred);
    offset += transfer.uSizeTransferred;
    // A transfer of no bytes would leave the offset where it is and repeat for ever, so it ends
    // the read too.
    if (result == AK_NoMoreData || transfer.uSizeTransferred == 0) break;
  }
  if (buffer == nullptr) result = AK_Fail;
  logged("Read", std::to_string(file_id) + " " + std::to_string(out->size()), result);
  if (event != nullptr) CloseHandle(event);
  std::free(buffer);
  io->low_level_io_close(file);
  // Both ways a transfer can end well become AK_Success. An empty file never enters the loop and
  // keeps the AK_Success of its open. After a failure out may hold the part read so far, so it
  // counts only on success.
  return result == AK_DataReady || result == AK_NoMoreData ? AK_Success : result;
}

}  // namespace

AK::IAkStreamMgr* AK::IAkStreamMgr::Get() {
  std::lock_guard<std::mutex> guard(manager_lock);
  return manager;
}

namespace AK::StreamMgr {

IAkStreamMgr* Create(const AkStreamMgrSettings& settings) {
  std::lock_guard<std::mutex> guard(manager_lock);
  // One manager at a time: a second Create gets null until the first is destroyed.
  if (manager != nullptr) return nullptr;
  manager = new stream_manager;
  platform::call_log_record("wwise", "StreamMgr::Create", "memory=" + std::to_string(settings.uMemorySize));
  return manager;
}

AkDeviceID CreateDevice(const AkDeviceSettings& settings, IAkLowLevelIO* low_level_io) {
  AkDeviceID id = AK_INVALID_DEVICE_ID;
  {
    std::lock_guard<std::mutex> guard(manager_lock);
    if (manager != nullptr && low_level_io != nullptr) {
      std::lock_guard<std::mutex> inner(manager->lock);
      // Ids count up from 0 and are not reused while this manager lives, so an old id can't reach
      // a newer device.
      id = manager->next_id++;
      manager->devices[id] = std::make_shared<stream_device>(id, settings, low_level_io);
    }
  }
  platform::call_log_record("wwise_io", "CreateDevice",
                            std::to_string(settings.uGranularity) + " " + std::to_string(settings.uSchedulerTypeFlags) +
                                " -> " + std::to_string(id));
  return id;
}

AKRESULT DestroyDevice(AkDeviceID device) {
  std::shared_ptr<stream_device> ending;
  {
    std::lock_guard<std::mutex> guard(manager_lock);
    if (manager != nullptr) {
      std::lock_guard<std::mutex> inner(manager->lock);
      auto it = manager->devices.find(device);
      if (it != manager->devices.end()) {
        ending = it->second;
        manager->devices.erase(it);
      }
    }
  }
  const AKRESULT result = ending != nullptr ? AK_Success : AK_Fail;
  // Dropped outside the locks, because the last reference joins the device's thread and that may
  // have to wait for a transfer.
  ending.reset();
  logged("DestroyDevice", std::to_string(device), result);
  return result;
}

AKRESULT ReadWholeFile(AkDeviceID device, AkFileID file_id, const AkFileSystemFlags& flags,
                       std::vector<AkUInt8>* out) {
  std::shared_ptr<stream_device> d = find_device(device);
  if (d == nullptr || out == nullptr) return AK_Fail;
  // The request gets a plain pointer while d keeps the device alive for the whole call. If the
  // request held the reference, the device's own thread could be the last to drop it and would try
  // to join itself.
  stream_device* target = d.get();
  return d->call([target, file_id, flags, out] { return read_whole(*target, file_id, flags, out); });
}

AKRESULT ReadBankFile(AkFileID bank_id, std::vector<AkUInt8>* out) {
  std::shared_ptr<stream_device> d;
  {
    std::lock_guard<std::mutex> guard(manager_lock);
    if (manager != nullptr) {
      std::lock_guard<std::mutex> inner(manager->lock);
      // The map is ordered by id, so this is the earliest created device that still exists.
      if (!manager->devices.empty()) d = manager->devices.begin()->second;
    }
  }
  if (d == nullptr || out == nullptr) return AK_Fail;
  AkFileSystemFlags flags{};
  AKRESULT result = ReadWholeFile(d->id(), bank_id, flags, out);
  if (result == AK_Success) return result;
  // Any failure of the plain read leads to a second try with the language flag set, and the result
  // of that try is the one returned.
  flags.bIsLanguageSpecific = 1;
  return ReadWholeFile(d->id(), bank_id, flags, out);
}

}  // namespace AK::StreamMgr
