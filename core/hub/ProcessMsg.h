#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The one record that carries commands down to the engine and replies and notices back up.
// Its 572 bytes are 32-bit words in machine byte order and it is always copied whole, so it is
// a trivially copyable standard-layout struct. Pointers never travel in it: a window or a
// buffer travels as a 32-bit id from CIdRegistry.

enum MSG_KIND : int32_t {
    MSG_KIND_REQUEST = 0,  // expects exactly one reply
    MSG_KIND_REPLY = 1,    // result at +12, id of the request it answers at +8
    MSG_KIND_NOTICE = 2,   // no reply: an event going up, or a command that needs no answer
};

// A payload word named by its byte position in the record (+16, +40, ...). Command views
// (engine/router/ProcessCmd.h) give each position the name it has in that command, so the
// position is checked at compile time and a reader sees what the word means.
template <int Pos>
struct MsgWord {
    static_assert(Pos >= 0 && Pos <= 568 && Pos % 4 == 0, "a word lies on a 4-byte position of the record");
    static_assert(Pos < 56 || Pos == 568, "+56 .. +567 is the text area, not words");
    static constexpr int pos = Pos;
};

struct PROCESS_MSG {
    static constexpr std::size_t kTextSize = 512;

    int32_t type;      // +0   command (PROCESS_CMD) or notice (UI_NOTICE) number
    int32_t kind;      // +4   MSG_KIND
    int32_t id;        // +8   request id; a reply carries its request's id unchanged
    int32_t result;    // +12  outcome of a reply
    int32_t words[10]; // +16 .. +52  payload words, meaning per command
    char text[kTextSize]; // +56  NUL-terminated UTF-8 text or a small byte record, per command
    int32_t context;   // +568 set by the sender (parked-command id, window index); carried back by replies

    // A zeroed record: senders always start from this.
    static PROCESS_MSG Make(int32_t type, int32_t kind)
    {
        PROCESS_MSG m{};
        m.type = type;
        m.kind = kind;
        return m;
    }

    // Word at byte position `pos` (0, 4, ... 52 or 568). Out-of-range positions read 0 and
    // writes to them are ignored; prefer the compile-time checked MsgWord overloads.
    int32_t Word(int pos) const
    {
        if (!IsWordPos(pos))
            return 0;
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const char*>(this) + pos, sizeof v);
        return v;
    }
    void SetWord(int pos, int32_t v)
    {
        if (IsWordPos(pos))
            std::memcpy(reinterpret_cast<char*>(this) + pos, &v, sizeof v);
    }
    template <int Pos>
    int32_t Get(MsgWord<Pos>) const { return Word(Pos); }
    template <int Pos>
    void Set(MsgWord<Pos>, int32_t v) { SetWord(Pos, v); }

    // The text area as a NUL-terminated string (never reads past the area even when the
    // sender left no terminator).
    std::string_view Text() const { return TextAt(0); }
    // The NUL-terminated text that starts `offset` bytes into the text area (168 puts its
    // second corner at +312, that is offset 256).
    std::string_view TextAt(std::size_t offset) const
    {
        if (offset >= kTextSize)
            return {};
        const char* begin = text + offset;
        const void* nul = std::memchr(begin, 0, kTextSize - offset);
        return {begin, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : kTextSize - offset};
    }
    // Copies `s` into the text area, cut so that a terminator always fits; a UTF-8 character
    // is never cut in half. Returns false when the text had to be cut.
    bool SetText(std::string_view s) { return SetTextAt(0, kTextSize, s); }
    bool SetTextAt(std::size_t offset, std::size_t capacity, std::string_view s)
    {
        if (offset >= kTextSize || capacity == 0)
            return s.empty();
        if (capacity > kTextSize - offset)
            capacity = kTextSize - offset;
        std::size_t n = s.size();
        const bool fits = n < capacity;
        if (!fits) {
            n = capacity - 1;
            while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                --n;  // back off to the lead byte of a cut character
        }
        std::memset(text + offset, 0, capacity);
        std::memcpy(text + offset, s.data(), n);
        return fits;
    }
    // A small byte record inside the text area (an SVAC block, a rectangle).
    template <class T>
    bool GetBlock(std::size_t offset, T* out) const
    {
        if (offset + sizeof(T) > kTextSize)
            return false;
        std::memcpy(out, text + offset, sizeof(T));
        return true;
    }
    template <class T>
    bool SetBlock(std::size_t offset, const T& in)
    {
        if (offset + sizeof(T) > kTextSize)
            return false;
        std::memcpy(text + offset, &in, sizeof(T));
        return true;
    }

    static constexpr bool IsWordPos(int pos) { return pos >= 0 && pos % 4 == 0 && (pos < 56 || pos == 568); }
};

static_assert(sizeof(PROCESS_MSG) == 572, "PROCESS_MSG is 572 bytes");
static_assert(offsetof(PROCESS_MSG, type) == 0);
static_assert(offsetof(PROCESS_MSG, kind) == 4);
static_assert(offsetof(PROCESS_MSG, id) == 8);
static_assert(offsetof(PROCESS_MSG, result) == 12);
static_assert(offsetof(PROCESS_MSG, words) == 16);
static_assert(offsetof(PROCESS_MSG, text) == 56);
static_assert(offsetof(PROCESS_MSG, context) == 568);
