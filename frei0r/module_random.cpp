// The C library's rand and srand as the module calls them, one generator per thread: the plugin is
// linked with --wrap=rand --wrap=srand, so the module's calls land here and no other code's.
//
// The module reseeds with srand(0) before every shuffle of the Random line order, then draws from
// rand. The C library keeps one generator for the whole process, so two frames drawn at once on two
// threads (or any other code of the host calling rand in between) would mix their draws and each
// get another order. glibc's rand is random(), and srand is srandom(): a generator of the same kind
// (the default 128-byte state) per thread draws exactly the numbers the shared one would for a
// frame drawn alone, whatever runs beside it.
#include <cstdint>
#include <cstdlib>

namespace {

struct Generator {
    char state[128] = {};
    random_data data{};
    Generator() { initstate_r(1, state, sizeof state, &data); }
};

Generator& generator() {
    thread_local Generator g;
    return g;
}

}  // namespace

extern "C" {

void __wrap_srand(unsigned int seed) { srandom_r(seed, &generator().data); }

int __wrap_rand(void) {
    std::int32_t value = 0;
    random_r(&generator().data, &value);
    return value;
}

}
