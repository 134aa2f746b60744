// incdeps-tree: the report of a whole tree in one run (being written).
int main() { return 2; }
