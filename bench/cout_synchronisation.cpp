// What one flush costs on the disk under a directory, so that the
// receiver's figures can be read on any disk: the median time, in
// milliseconds, of fdatasync of a small file just written (as the
// journal's record is synced), and of syncfs after a small file is written
// and named (as a group's copies are made durable).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Horloge = std::chrono::steady_clock;

double mediane(std::vector<double> durees)
{
    std::sort(durees.begin(), durees.end());
    return durees[durees.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage : cout_synchronisation REPERTOIRE\n");
        return 2;
    }
    const std::string chemin = std::string(argv[1]) + "/.cout_synchronisation";
    const std::string bloc(2048, 'x');
    constexpr int MESURES = 31;
    std::vector<double> fdatasync_ms, syncfs_ms;
    for (int i = 0; i < MESURES; ++i) {
        const int fichier = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fichier < 0 || ::write(fichier, bloc.data(), bloc.size()) != static_cast<ssize_t>(bloc.size())) return 1;
        auto debut = Horloge::now();
        if (::fdatasync(fichier) != 0) return 1;
        fdatasync_ms.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - debut).count());
        if (::write(fichier, bloc.data(), bloc.size()) != static_cast<ssize_t>(bloc.size())) return 1;
        debut = Horloge::now();
        if (::syncfs(fichier) != 0) return 1;
        syncfs_ms.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - debut).count());
        ::close(fichier);
        ::unlink(chemin.c_str());
    }
    std::printf("%.3f %.3f\n", mediane(fdatasync_ms), mediane(syncfs_ms));
    return 0;
}
