// Entry point. Replaced by the real start-up once the engine exists.
int main() { return 0; }
