// The host looks for an entry named main in every plug-in library; it does nothing here.
#define TESSEL_EXPORT __attribute__((visibility("default")))

TESSEL_EXPORT int main() { return 0; }
