#include "ai/framework/ai_job_types.h"

job_type ai_inode_determiner_job_type{"ai_inode_determiner_jqCallback", nullptr};
job_type ai_inode_job_type{"ai_inode_jqCallback", nullptr};
job_type post_ai_inode_job_type{"post_ai_inode_jqCallback", nullptr};
job_type ai_core_job_type{"ai_core_jqCallback", nullptr};
job_type pre_ai_core_job_type{"pre_ai_core_jqCallback", nullptr};
