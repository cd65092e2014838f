// Linked with one layer whole and only the layers below it: when a layer calls
// up into one above it, this program fails to link.
int main() {
    return 0;
}
