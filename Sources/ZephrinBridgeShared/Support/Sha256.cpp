/*
 * Computes SHA-256 through an OpenSSL EVP digest context kept in a privately defined Context, so
 * the header needs no OpenSSL include. A digest is started in the constructor, fed any number of
 * times through update, and ended once by finish or finishHex. sha256Hex is the one-shot path over
 * one text, and lowercaseHex turns the finished bytes into text.
 */
#include "ZephrinBridgeShared/Support/Sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace zephrin {

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
};

// Starts a digest; throws std::runtime_error when OpenSSL cannot provide one.
Sha256::Sha256() : context_(new Context) {
    context_->md = EVP_MD_CTX_new();
    // The cleanup is done here because a throwing constructor never runs the destructor.
    // EVP_MD_CTX_free also accepts the null context left when allocation failed.
    if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_->md);
        delete context_;
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_->md);
    delete context_;
}

void Sha256::update(std::string_view bytes) {
    // Empty input is skipped, so a view with a null data pointer never reaches OpenSSL.
    if (!bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    // For SHA-256, length comes back as 32, the size of digest.
    EVP_DigestFinal_ex(context_->md, digest.data(), &length);
    return digest;
}

std::string Sha256::finishHex() {
    const auto digest = finish();
    return lowercaseHex(digest);
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.finishHex();
}

std::string lowercaseHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high nibble is written first, so 0xA5 becomes "a5".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

} // namespace zephrin
