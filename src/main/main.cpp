// Process entry of the headless runner; replaced by the shell's entry.
int main() { return 0; }
