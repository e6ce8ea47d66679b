// Loaded before the C library (LD_PRELOAD): a failure at a chosen system
// call, so that a test can put a crash, or an error, in each window between
// two calls. PANNE=fonction:N:mode picks the Nth call of the function
// (counted from 1, in this process) and what happens there; several, apart
// by commas ("write:1:ENOSPC,renameat2:2:avant"), each count their own:
//   avant   the process dies (_exit) before the call is made
//   apres   the call is made, then the process dies before it returns
//   ENOSPC, EIO, EFBIG, EAGAIN, EEXIST   the call is not made and fails
//                                        with that error
//   commande   the call is made, then the shell command PANNE_COMMANDE
//              is run, and the call returns: something done by another
//              process at that very point
// For open and fstatat, only the calls on the path PANNE_CHEMIN are counted.
// Functions: fsync, fdatasync, syncfs, renameat2, linkat, unlinkat, write,
// pwrite, ftruncate, open, fstatat, and pthread_create (a thread the system will not create).
// SANS_PROC=1: /proc/self/fd is said to be missing, as on a system without
// /proc, so that no file can be made without a name.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Panne {
    std::string fonction;
    long rang = 0;
    std::string mode;
};

struct Pannes {
    std::vector<Panne> liste;
    std::vector<long> appels; // of each one's function
};

Pannes& pannes()
{
    static Pannes lues = [] {
        Pannes p;
        const char* texte = std::getenv("PANNE");
        if (texte == nullptr) return p;
        const std::string valeurs = texte;
        for (std::size_t debut = 0; debut <= valeurs.size();) {
            std::size_t fin = valeurs.find(',', debut);
            if (fin == std::string::npos) fin = valeurs.size();
            const std::string valeur = valeurs.substr(debut, fin - debut);
            debut = fin + 1;
            const auto a = valeur.find(':'), b = valeur.rfind(':');
            if (a == std::string::npos || a == b) continue;
            p.liste.push_back(
                {valeur.substr(0, a), std::strtol(valeur.c_str() + a + 1, nullptr, 10), valeur.substr(b + 1)});
        }
        p.appels.assign(p.liste.size(), 0);
        return p;
    }();
    return lues;
}

enum class Issue { normale, echec, mort_apres, commande_apres };

// Counts the call; dies here when it is a chosen one and the mode is
// avant.
Issue compter(const char* fonction)
{
    Pannes& p = pannes();
    const Panne* choisie = nullptr;
    for (std::size_t i = 0; i < p.liste.size(); ++i) {
        if (p.liste[i].fonction == fonction && ++p.appels[i] == p.liste[i].rang && choisie == nullptr)
            choisie = &p.liste[i];
    }
    if (choisie == nullptr) return Issue::normale;
    if (choisie->mode == "avant") ::_exit(99);
    if (choisie->mode == "apres") return Issue::mort_apres;
    if (choisie->mode == "commande") return Issue::commande_apres;
    errno = choisie->mode == "ENOSPC"   ? ENOSPC
            : choisie->mode == "EFBIG"  ? EFBIG
            : choisie->mode == "EAGAIN" ? EAGAIN
            : choisie->mode == "EEXIST" ? EEXIST
            : choisie->mode == "ENOENT" ? ENOENT
                                        : EIO;
    return Issue::echec;
}

template <class F> F suivant(const char* nom)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nom));
}

template <class R> R finir(Issue issue, R resultat)
{
    if (issue == Issue::mort_apres) ::_exit(99);
    if (issue == Issue::commande_apres) {
        const int erreur = errno;
        // The command's own calls are not this program's: never counted.
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("PANNE");
        if (const char* commande = std::getenv("PANNE_COMMANDE"); commande != nullptr && std::system(commande) != 0)
            ::_exit(98);
        errno = erreur;
    }
    return resultat;
}

// The mode an open() was given: only there when it may create a file.
mode_t droits_demandes(int drapeaux, va_list suite)
{
    return (drapeaux & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(suite, mode_t) : 0;
}

// For the calls that name a path: only those on PANNE_CHEMIN are counted.
Issue compter_sur_le_chemin(const char* fonction, const char* chemin)
{
    const char* compte = std::getenv("PANNE_CHEMIN");
    return compte != nullptr && std::strcmp(compte, chemin) == 0 ? compter(fonction) : Issue::normale;
}

int ouvrir(const char* nom, const char* chemin, int drapeaux, mode_t droits)
{
    const Issue issue = compter_sur_le_chemin("open", chemin);
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<int (*)(const char*, int, ...)>(nom)(chemin, drapeaux, droits));
}

} // namespace

extern "C" {

int access(const char* chemin, int mode)
{
    if (std::getenv("SANS_PROC") != nullptr && std::strncmp(chemin, "/proc/", 6) == 0) {
        errno = ENOENT;
        return -1;
    }
    return suivant<int (*)(const char*, int)>("access")(chemin, mode);
}

int fstatat(int dossier, const char* chemin, struct stat* etat, int drapeaux)
{
    const Issue issue = compter_sur_le_chemin("fstatat", chemin);
    if (issue == Issue::echec) return -1;
    using F = int (*)(int, const char*, struct stat*, int);
    return finir(issue, suivant<F>("fstatat")(dossier, chemin, etat, drapeaux));
}

int open(const char* chemin, int drapeaux, ...)
{
    va_list suite;
    va_start(suite, drapeaux);
    const mode_t droits = droits_demandes(drapeaux, suite);
    va_end(suite);
    return ouvrir("open", chemin, drapeaux, droits);
}

int open64(const char* chemin, int drapeaux, ...)
{
    va_list suite;
    va_start(suite, drapeaux);
    const mode_t droits = droits_demandes(drapeaux, suite);
    va_end(suite);
    return ouvrir("open64", chemin, drapeaux, droits);
}

int fsync(int fd)
{
    const Issue issue = compter("fsync");
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<int (*)(int)>("fsync")(fd));
}

int fdatasync(int fd)
{
    const Issue issue = compter("fdatasync");
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<int (*)(int)>("fdatasync")(fd));
}

int syncfs(int fd)
{
    const Issue issue = compter("syncfs");
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<int (*)(int)>("syncfs")(fd));
}

int renameat2(int de, const char* ancien, int vers, const char* nouveau, unsigned int drapeaux)
{
    const Issue issue = compter("renameat2");
    if (issue == Issue::echec) return -1;
    using F = int (*)(int, const char*, int, const char*, unsigned int);
    return finir(issue, suivant<F>("renameat2")(de, ancien, vers, nouveau, drapeaux));
}

int linkat(int de, const char* ancien, int vers, const char* nouveau, int drapeaux)
{
    const Issue issue = compter("linkat");
    if (issue == Issue::echec) return -1;
    using F = int (*)(int, const char*, int, const char*, int);
    return finir(issue, suivant<F>("linkat")(de, ancien, vers, nouveau, drapeaux));
}

int unlinkat(int dossier, const char* nom, int drapeaux)
{
    const Issue issue = compter("unlinkat");
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<int (*)(int, const char*, int)>("unlinkat")(dossier, nom, drapeaux));
}

int pthread_create(pthread_t* fil, const pthread_attr_t* attributs, void* (*debut)(void*), void* argument)
{
    const Issue issue = compter("pthread_create");
    if (issue == Issue::echec) return errno;
    using F = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    return finir(issue, suivant<F>("pthread_create")(fil, attributs, debut, argument));
}

ssize_t pwrite(int fd, const void* octets, size_t taille, off_t position)
{
    const Issue issue = compter("pwrite");
    if (issue == Issue::echec) return -1;
    using F = ssize_t (*)(int, const void*, size_t, off_t);
    return finir(issue, suivant<F>("pwrite")(fd, octets, taille, position));
}

ssize_t pwrite64(int fd, const void* octets, size_t taille, off_t position)
{
    return pwrite(fd, octets, taille, position);
}

int ftruncate(int fd, off_t taille)
{
    const Issue issue = compter("ftruncate");
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<int (*)(int, off_t)>("ftruncate")(fd, taille));
}

int ftruncate64(int fd, off_t taille)
{
    return ftruncate(fd, taille);
}

ssize_t write(int fd, const void* octets, size_t taille)
{
    // Standard error is the test's to read: never counted.
    if (fd == STDERR_FILENO) return suivant<ssize_t (*)(int, const void*, size_t)>("write")(fd, octets, taille);
    const Issue issue = compter("write");
    if (issue == Issue::echec) return -1;
    return finir(issue, suivant<ssize_t (*)(int, const void*, size_t)>("write")(fd, octets, taille));
}
}
