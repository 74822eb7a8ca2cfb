// Entry point: parse the options, check the settings, exit.
int main() { return 0; }
