// The program that GoogleTest's precompiled headers are made for; never run.
int main() {
    return 0;
}
