/*
 * Starts a program with its three standard streams on pipes, then gathers its outputs and its exit
 * status or the signal that ended it. The constructor prepares argv and the environment, forks,
 * and leaves the input to a writer thread; attendre() drains both outputs, joins that thread and
 * reaps the child. Since attendre() closes the reading ends and reaps the child, it is called once
 * per object; the destructor kills and reaps a child nobody waited for. executer() chains both
 * steps for callers with nothing to do in between.
 */
#include "tests/aides/processus.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void creer_tube(int extremites[2])
{
    // Close-on-exec keeps the original pipe ends out of the executed program: holding the writing
    // end of its own input, it would never see that input end. The copies dup2 makes on 0, 1 and 2
    // do not carry the flag.
    if (::pipe2(extremites, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
}

void ecrire_entree(int fd, const std::string& entree)
{
    std::size_t ecrits = 0;
    while (ecrits < entree.size()) {
        const ssize_t n = ::write(fd, entree.data() + ecrits, entree.size() - ecrits);
        // A write may take only part of the text, so the loop resumes at the first byte not yet
        // sent. With SIGPIPE ignored, a child that closed its input shows up here as -1, and the
        // rest is dropped without an error.
        if (n <= 0) break;
        ecrits += static_cast<std::size_t>(n);
    }
}

} // namespace

Processus::Processus(const std::string& programme, const std::vector<std::string>& arguments,
                     const OptionsProcessus& options)
{
    int sortie[2], erreurs[2], entree[2];
    creer_tube(sortie);
    creer_tube(erreurs);
    creer_tube(entree);

    std::vector<std::string> textes{options.nom_invocation.empty() ? programme : options.nom_invocation};
    textes.insert(textes.end(), arguments.begin(), arguments.end());
    // argv points into textes, and envp below into variables: each vector must be complete before
    // its pointers are taken, as a later insertion could move the strings.
    std::vector<char*> argv;
    for (auto& texte : textes) argv.push_back(texte.data());
    argv.push_back(nullptr);

    // The programs' messages depend on the locale: unless a case sets one,
    // they run under LC_ALL=C, whatever the test runner's own locale.
    const auto nom = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> variables = options.environnement_en_plus;
    // Looks at variables as it stands at each call, so the order of insertion decides: the
    // caller's entries, then LC_ALL=C, then what is inherited. With A=1 given, an inherited A=2 is
    // skipped.
    const auto donnee = [&](const std::string& n) {
        return std::any_of(variables.begin(), variables.end(), [&](const std::string& v) { return nom(v) == n; });
    };
    if (!donnee("LC_ALL")) variables.emplace_back("LC_ALL=C");
    for (char** v = environ; *v != nullptr; ++v) {
        if (!donnee(nom(*v))) variables.emplace_back(*v);
    }
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // A child that stops reading its input early must not kill the test
    // with SIGPIPE; the child itself gets the default back.
    std::signal(SIGPIPE, SIG_IGN);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(entree[0], 0);
        ::dup2(sortie[1], 1);
        ::dup2(erreurs[1], 2);
        // Runs with the streams already in place, so what it writes on 1 or 2 is collected too. If
        // the exec then fails, _exit gives status 127 without running the exit handlers copied
        // from the test runner.
        if (options.avant_exec) options.avant_exec();
        ::execve(programme.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(sortie[1]);
    ::close(erreurs[1]);
    ::close(entree[0]);
    // Written beside the reading of the outputs, so that an input larger
    // than the pipe cannot block the child's output, nor this process.
    ecrivain_entree_ = std::thread([fd = entree[1], texte = options.entree] {
        // The close that follows gives the child its end of input, even when the text is empty.
        ecrire_entree(fd, texte);
        ::close(fd);
    });
    sortie_ = sortie[0];
    erreurs_ = erreurs[0];
}

Processus::~Processus()
{
    // Once reaped, the pid may be given to another process, so it must not be signalled again.
    if (!termine_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        attendre();
    }
}

namespace {
constexpr std::chrono::seconds DELAI_MAXIMAL(300);
}

ResultatProcessus Processus::attendre()
{
    ResultatProcessus resultat;
    resultat.pid = pid_;
    pollfd flux[2] = {{sortie_, POLLIN, 0}, {erreurs_, POLLIN, 0}};
    std::string* destinations[2] = {&resultat.sortie, &resultat.erreurs};
    int ouverts = 2;
    // A child that never ends would hang the whole suite: past the
    // deadline it is killed, and the test fails.
    const auto limite = std::chrono::steady_clock::now() + DELAI_MAXIMAL;
    bool tue = false;
    while (ouverts > 0) {
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
        if (reste <= 0 && !tue) {
            ADD_FAILURE() << "processus " << pid_ << " toujours en vie après "
                          << std::chrono::duration_cast<std::chrono::seconds>(DELAI_MAXIMAL).count() << " s : tué";
            ::kill(pid_, SIGKILL);
            tue = true;
        }
        // After the kill, reste stays at zero or below; tue turns that into an unlimited wait for
        // the pipes to close, and keeps the failure from being reported twice.
        const int attente = tue ? -1 : static_cast<int>(std::max<long long>(reste, 1));
        const int prets = ::poll(flux, 2, attente);
        if (prets < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (prets == 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (flux[i].fd < 0 || flux[i].revents == 0) continue;
            char tampon[4096];
            const ssize_t lus = ::read(flux[i].fd, tampon, sizeof tampon);
            if (lus > 0) {
                destinations[i]->append(tampon, static_cast<std::size_t>(lus));
            } else {
                ::close(flux[i].fd);
                // poll() skips negative descriptors, so a finished stream keeps its place in the
                // array without waking the loop again.
                flux[i].fd = -1;
                --ouverts;
            }
        }
    }
    if (ecrivain_entree_.joinable()) ecrivain_entree_.join();
    int etat = 0;
    while (::waitpid(pid_, &etat, 0) < 0 && errno == EINTR) {}
    termine_ = true;
    // The field that does not apply keeps its default: exit(3) gives statut 3 and signal 0, a
    // SIGKILL gives statut -1 and signal 9.
    if (WIFEXITED(etat)) resultat.statut = WEXITSTATUS(etat);
    if (WIFSIGNALED(etat)) {
        resultat.signal = WTERMSIG(etat);
        resultat.coeur = WCOREDUMP(etat);
    }
    return resultat;
}

ResultatProcessus executer(const std::string& programme, const std::vector<std::string>& arguments,
                           const OptionsProcessus& options)
{
    Processus processus(programme, arguments, options);
    return processus.attendre();
}
