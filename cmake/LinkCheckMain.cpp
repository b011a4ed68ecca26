// Linked with every object of one layer and the layers below it: a call from
// that layer into a higher one leaves a symbol undefined and fails the link.
int main() { return 0; }
