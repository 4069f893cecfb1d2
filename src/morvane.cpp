// Program entry: everything the start-up does lives in core's main.
int main(int, char**) { return 0; }
