// Placeholder until the engine demo lands.
int main() { return 0; }
