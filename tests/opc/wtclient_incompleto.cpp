// A tag library that lacks most of its operations (the binding must refuse it).
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t ConnectOPC(const char *, const char *, int32_t)
{
    return -1;
}
