// The deposit's memory of a PIN the token refused, driven directly: held
// for the same source, let go for a rewritten file, another source, or
// the mark removed; never holding the PIN itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commun/fichier.hpp"
#include "recevoir_interchanges/pin_refuse.hpp"
#include "tests/aides/fixtures.hpp"

using namespace fixtures;

namespace {

class MarqueDuPin : public ::testing::Test {
protected:
    RepertoireTemporaire depot;
    Descripteur dossier{::open(depot.chemin().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const std::string marque = (depot / MarqueDuPinRefuse::NOM).string();

    // One run: what the mark lets through for this source, and, when it
    // lets it, the token's answer given to it.
    bool essayer(const SourceDuPin& source, bool refuse, std::string* message = nullptr)
    {
        MarqueDuPinRefuse garde(dossier.get(), depot.chemin().string());
        auto permise = garde.avant_connexion(source);
        if (!permise) {
            EXPECT_TRUE(garde.refus());
            if (message != nullptr) *message = permise.echec().texte_utf8();
            return false;
        }
        garde.apres_connexion(refuse);
        EXPECT_EQ(garde.refus(), refuse);
        return true;
    }

    bool marque_presente() const { return ::access(marque.c_str(), F_OK) == 0; }
};

TEST_F(MarqueDuPin, FichierRetenuJusquAEtreReecrit)
{
    const std::string pin = depot.ecrire("pin", "secret-4321\n");
    const SourceDuPin source{"file:" + pin, pin};
    ASSERT_TRUE(essayer(source, true));
    ASSERT_TRUE(marque_presente());
    EXPECT_EQ(lire_fichier(marque).find("secret-4321"), std::string::npos);

    std::string message;
    EXPECT_FALSE(essayer(source, false, &message));
    EXPECT_NE(message.find("file:" + pin), std::string::npos) << message;
    EXPECT_NE(message.find(marque), std::string::npos) << message;
    EXPECT_FALSE(essayer(source, false));

    // Rewritten: a new time of modification, one more try, which works and
    // takes the mark away.
    ecrire_fichier(pin, "bon-5678\n");
    const timespec plus_tard[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pin.c_str(), plus_tard, 0), 0);
    EXPECT_TRUE(essayer(source, false));
    EXPECT_FALSE(marque_presente());
}

TEST_F(MarqueDuPin, SourceSansFichierRetenueJusquASaSuppression)
{
    const SourceDuPin env{"env:PIN_SITE", std::nullopt};
    ASSERT_TRUE(essayer(env, true));
    EXPECT_FALSE(essayer(env, false));
    // Another source is tried; refused, it takes the mark over.
    const SourceDuPin autre{"env:AUTRE_PIN", std::nullopt};
    ASSERT_TRUE(essayer(autre, true));
    EXPECT_FALSE(essayer(autre, false));
    EXPECT_TRUE(essayer(env, true));
    // Removed by the operator: one more try.
    ASSERT_EQ(::unlink(marque.c_str()), 0);
    EXPECT_TRUE(essayer(env, false));
    EXPECT_FALSE(marque_presente());
}

TEST_F(MarqueDuPin, MarqueIllisibleRetientSansAttendre)
{
    ASSERT_EQ(::mkfifo(marque.c_str(), 0600), 0);
    std::string message;
    EXPECT_FALSE(essayer({"env:PIN_SITE", std::nullopt}, false, &message));
    EXPECT_NE(message.find("illisible"), std::string::npos) << message;
}

TEST_F(MarqueDuPin, ClavierDuJetonJamaisRetenu)
{
    const SourceDuPin clavier{"", std::nullopt, true};
    EXPECT_TRUE(essayer(clavier, true));
    EXPECT_FALSE(marque_presente());
    EXPECT_TRUE(essayer(clavier, false));
}

} // namespace
