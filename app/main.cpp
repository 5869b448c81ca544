// Entry point: everything else lives in the taxsync_app library.
int main() { return 0; }
