// Runs a built program as a child process and collects what it did.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct ResultatProcessus {
    pid_t pid = -1;
    int statut = -1;    // exit status, or -1 when killed by a signal
    int signal = 0;     // the signal that ended it, or 0
    bool coeur = false; // whether the system wrote a core file of it
    std::string sortie;
    std::string erreurs;
};

struct OptionsProcessus {
    std::string nom_invocation;                     // argv[0]; the program's path when empty
    std::string entree;                             // standard input, through a pipe
    std::function<void()> avant_exec;               // runs in the child, before exec
    std::vector<std::string> environnement_en_plus; // "NOM=valeur", replacing the caller's; LC_ALL=C unless set
};

class Processus {
public:
    Processus(const std::string& programme, const std::vector<std::string>& arguments,
              const OptionsProcessus& options = {});
    ~Processus();
    Processus(const Processus&) = delete;
    Processus& operator=(const Processus&) = delete;

    pid_t pid() const { return pid_; }
    // Reads both output streams to their end and waits for the child; one
    // still running after five minutes is killed, and the test fails.
    ResultatProcessus attendre();

private:
    pid_t pid_ = -1;
    int sortie_ = -1;
    int erreurs_ = -1;
    bool termine_ = false;
    std::thread ecrivain_entree_;
};

ResultatProcessus executer(const std::string& programme, const std::vector<std::string>& arguments,
                           const OptionsProcessus& options = {});
