// Loaded before the C library (LD_PRELOAD): every wait of poll() that has
// a time limit is cut to a twentieth of a second, so that a test sees a
// program give up on a source that stopped speaking without waiting for
// the program's whole bound. A wait without a limit stays as it is.
#include <cstddef>
#include <dlfcn.h>
#include <poll.h>

namespace {

constexpr int ATTENTE_MAXIMALE_MS = 50;

int raccourcie(int attente)
{
    return attente > ATTENTE_MAXIMALE_MS ? ATTENTE_MAXIMALE_MS : attente;
}

template <class F> F suivant(const char* nom)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nom));
}

} // namespace

extern "C" {

int poll(struct pollfd* descripteurs, nfds_t nombre, int attente)
{
    return suivant<int (*)(struct pollfd*, nfds_t, int)>("poll")(descripteurs, nombre, raccourcie(attente));
}

// Where the fortified headers call poll() through its checked twin.
int __poll_chk(struct pollfd* descripteurs, nfds_t nombre, int attente, std::size_t taille)
{
    using F = int (*)(struct pollfd*, nfds_t, int, std::size_t);
    return suivant<F>("__poll_chk")(descripteurs, nombre, raccourcie(attente), taille);
}
}
