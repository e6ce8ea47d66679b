// How a step fails. Every step that can fail gives back what it made or one
// Echec: the message, the bytes from outside it names (a path, bytes of the
// input), the system's cause and the library's report, both taken when the
// failure happens. Nothing is written where a step fails: each program's
// main writes what reaches it, in one place, so that the order in which the
// messages can come is the order of the calls that give them.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// What a failure stops, for a caller that goes on after one: only the
// input it is about (a file that cannot be read now, tried again later),
// or everything after it too (a disk full, a journal that cannot be
// written: nothing else could be done either).
enum class Portee { entree, tout };

class Echec {
public:
    // One of the programs' own texts, in ISO-8859-1, line feed included.
    explicit Echec(const char* texte_latin1) { texte(texte_latin1); }
    // The shape of every message that names a file: prefixe, the path,
    // suffixe.
    Echec(const char* prefixe, std::string_view chemin, const char* suffixe)
    {
        texte(prefixe).exterieur(chemin).texte(suffixe);
    }

    // More of the message, in the order given: one of the programs' texts,
    // or bytes from outside, written as they are but for their control
    // bytes, shown as \xNN so that they can neither forge a line of a log
    // nor drive a terminal.
    Echec& texte(const char* texte_latin1);
    Echec& exterieur(std::string_view octets);
    // The system's cause (errno, read right after the call that failed),
    // written on a line of its own after the message; 0 for a refusal of
    // the program's own, which has none.
    Echec& cause(int erreur);
    // The library's pending error records, taken now and written after the
    // message in the library's own line format; the queue is emptied.
    Echec& rapport_openssl();
    // The whole of another failure after this one's text: its words, then
    // its cause and report in place of any this one had.
    Echec& suite(Echec&& autre);

    // Writes the whole to the messages' stream (standard error, or what
    // gathers them): the programs' texts in the locale's encoding, the rest
    // as it is.
    void ecrire() const;
    // The same text, in UTF-8 whatever the locale, for a record that keeps
    // it (a journal) rather than a person reading it now.
    std::string texte_utf8() const;
    // The system's cause given, or 0: whether the machine failed (a read,
    // a write) rather than the input.
    int cause_systeme() const { return cause_; }
    // What it stops: everything, unless told it is the input's own.
    Echec& portee(Portee portee)
    {
        portee_ = portee;
        return *this;
    }
    Portee portee() const { return portee_; }

private:
    struct Morceau {
        std::string octets;
        bool du_programme;
    };
    std::vector<Morceau> morceaux_;
    int cause_ = 0;
    std::string rapport_;
    Portee portee_ = Portee::tout;
};

// A failure that comes from the library: the message, then its report.
Echec echec_openssl(const char* message_latin1);
// A failure on a file, with the system's cause: errno is read here, so this
// is called right after the call that failed.
Echec echec_fichier(const char* prefixe, std::string_view chemin, const char* suffixe);

// What a step gives: its value, or the failure that stopped it.
template <class T = void> class [[nodiscard]] Resultat {
public:
    Resultat(T valeur) : etat_(std::in_place_index<0>, std::move(valeur)) {}
    Resultat(Echec echec) : etat_(std::in_place_index<1>, std::move(echec)) {}

    explicit operator bool() const { return etat_.index() == 0; }
    T& operator*()
    {
        assert(*this);
        return std::get<0>(etat_);
    }
    const T& operator*() const
    {
        assert(*this);
        return std::get<0>(etat_);
    }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }
    Echec& echec()
    {
        assert(!*this);
        return std::get<1>(etat_);
    }
    const Echec& echec() const
    {
        assert(!*this);
        return std::get<1>(etat_);
    }

private:
    std::variant<T, Echec> etat_;
};

// A step that gives nothing but its success.
template <> class [[nodiscard]] Resultat<void> {
public:
    Resultat() = default;
    Resultat(Echec echec) : echec_(std::move(echec)) {}

    explicit operator bool() const { return !echec_; }
    Echec& echec()
    {
        assert(echec_);
        return *echec_;
    }

private:
    std::optional<Echec> echec_;
};

// A program's end: the failure written, status 1; else the status it gave.
int statut_de_sortie(Resultat<int> fin);
