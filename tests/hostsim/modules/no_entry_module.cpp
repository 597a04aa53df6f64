// A loadable module whose description names an entry point it does not export.
extern "C" __attribute__((visibility("default"))) int NotTheEntryPoint() { return 0; }
