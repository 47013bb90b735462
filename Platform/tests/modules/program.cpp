// A program built position-independent, as a module is: the module tests load it as one.

int main() { return 0; }
