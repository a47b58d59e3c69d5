/*
 * Wraps nettle's AES key setup and block decipherment behind a context that records the key's
 * round count and whether its schedule is for encryption or decryption. setKey fills the union
 * member that matches the key length, and sets rounds and direction only on success, so after a
 * failed call aesDecryptBlock refuses the context. AesCipher owns one context, builds its schedule
 * once in the constructor, and decrypt walks the input in 16-byte ECB blocks through
 * aesDecryptBlock.
 */
#include "effectkit/aesCipher.h"

#include <nettle/aes.h>

#include <cstring>

namespace {
// Only bit 1 of these tags is tested: it is set in 18 and clear in 17, so aesDecryptBlock refuses
// an encryption schedule.
constexpr uint32_t kEncryptSchedule = 17;
constexpr uint32_t kDecryptSchedule = 18;
}  // namespace

// Only the union member that matches rounds holds a schedule, and aesDecryptBlock uses rounds to
// pick it.
struct AesContext {
    union {
        aes128_ctx k128;
        aes192_ctx k192;
        aes256_ctx k256;
    } keys;
    int32_t rounds = 0;
    uint32_t direction = 0;  // 0: no schedule
};

namespace {

int setKey(const uint8_t* key, int length, AesContext* c, bool decrypt) {
    if (!c) return 0;
    // Cleared first, so a null key or a bad length leaves a context marked as having no schedule
    // rather than keeping a stale one.
    c->direction = 0;
    c->rounds = 0;
    if (!key) return 0;
    switch (length) {
        case AES128_KEY_SIZE:
            decrypt ? aes128_set_decrypt_key(&c->keys.k128, key)
                    : aes128_set_encrypt_key(&c->keys.k128, key);
            break;
        case AES192_KEY_SIZE:
            decrypt ? aes192_set_decrypt_key(&c->keys.k192, key)
                    : aes192_set_encrypt_key(&c->keys.k192, key);
            break;
        case AES256_KEY_SIZE:
            decrypt ? aes256_set_decrypt_key(&c->keys.k256, key)
                    : aes256_set_encrypt_key(&c->keys.k256, key);
            break;
        default:
            return 0;
    }
    // Keys of 16, 24 and 32 bytes give 10, 12 and 14 rounds, the values aesDecryptBlock matches
    // against nettle's round constants.
    c->rounds = length / 4 + 6;
    c->direction = decrypt ? kDecryptSchedule : kEncryptSchedule;
    return 1;
}

}  // namespace

int aesEncryptKey(const uint8_t* key, int length, AesContext* context) {
    return setKey(key, length, context, false);
}

int aesDecryptKey(const uint8_t* key, int length, AesContext* context) {
    return setKey(key, length, context, true);
}

int aesDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* c) {
    if (!c || (c->direction & 2) == 0) return 0;
    switch (c->rounds) {
        case _AES128_ROUNDS:
            aes128_decrypt(&c->keys.k128, AES_BLOCK_SIZE, out, in);
            return 1;
        case _AES192_ROUNDS:
            aes192_decrypt(&c->keys.k192, AES_BLOCK_SIZE, out, in);
            return 1;
        case _AES256_ROUNDS:
            aes256_decrypt(&c->keys.k256, AES_BLOCK_SIZE, out, in);
            return 1;
        default:
            return 0;
    }
}

AesCipher::AesCipher(const uint8_t* key, int length, bool decrypt)
    : context_(std::make_unique<AesContext>()) {
    // A 40-byte key uses its first 32 bytes as an AES-256 key. The setter's result is not kept, so
    // a refused key shows up only as 0 from decrypt.
    if (length > 32) length = 32;
    decrypt ? aesDecryptKey(key, length, context_.get())
            : aesEncryptKey(key, length, context_.get());
}

AesCipher::~AesCipher() = default;

int AesCipher::decrypt(const uint8_t* in, uint8_t* out, size_t n) const {
    int result = 0;
    size_t done = 0;
    // result is overwritten by each block, so it reflects only the last one; with a refused key
    // every call returns 0 and out is left unwritten.
    for (; done + AES_BLOCK_SIZE <= n; done += AES_BLOCK_SIZE)
        result = aesDecryptBlock(in + done, out + done, context_.get());
    if (done < n) {
        // The tail of n % 16 bytes is zero-padded to a full block and deciphered into a scratch
        // block, and only n - done bytes are copied out; for example, n = 20 copies 4 bytes after
        // the first block.
        uint8_t block[AES_BLOCK_SIZE] = {};
        uint8_t plain[AES_BLOCK_SIZE];
        std::memcpy(block, in + done, n - done);
        result = aesDecryptBlock(block, plain, context_.get());
        if (result) std::memcpy(out + done, plain, n - done);
    }
    return result;
}
