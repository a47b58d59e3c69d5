#pragma once

// AES (FIPS-197) block decipherment for the enciphered blocks that texture files may carry. The
// cipher itself is nettle's; this is the small interface the loader needs: key schedules and
// ECB decipherment, block by block with no chaining.

#include <cstddef>
#include <cstdint>
#include <memory>

// A key schedule. rounds is 10, 12 or 14; direction is 17 for an encryption schedule and 18
// for a decryption one (bit 1 marks decryption).
struct AesContext;

// Builds a schedule for a 16-, 24- or 32-byte key; 1 on success, 0 for any other length (no
// other key sizes exist in AES) or a null key.
int aesEncryptKey(const uint8_t* key, int length, AesContext* context);
int aesDecryptKey(const uint8_t* key, int length, AesContext* context);
// Deciphers one 16-byte block. 1 on success; 0, with nothing written, when the context is not a
// decryption schedule.
int aesDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);

class AesCipher {
public:
    // length is clamped to 32 bytes. decrypt chooses a decryption schedule.
    AesCipher(const uint8_t* key, int length, bool decrypt);
    ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;

    // ECB: each of the ceil(n / 16) blocks on its own, from in + 16 i to out + 16 i. Exactly n
    // bytes are read and written: a short last block is padded with zeros before it is
    // deciphered and only its first bytes are kept. Returns the last block's result (0 when n
    // is 0, or when the key was refused).
    int decrypt(const uint8_t* in, uint8_t* out, size_t n) const;

private:
    std::unique_ptr<AesContext> context_;
};
