// The start-up every program here pays before its own work: a process that
// loads libcrypto and fetches SHA-256, then exits. The benchmark sets the
// verifier's start-up against it.
#include <openssl/evp.h>

int main()
{
    EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const bool trouve = sha256 != nullptr;
    EVP_MD_free(sha256);
    return trouve ? 0 : 1;
}
