// The server form of names: exact both ways for any bytes, valid UTF-8 without NUL, unchanged
// for ordinary text, and text inside a name stays inside it.
#include "store/postgres/PgText.h"
#include "platform/Utf8.h"
#include "store/postgres/PgConnection.h"

#include <gtest/gtest.h>

namespace katalox::store {
namespace {

// Bytes that take every role: ASCII, NUL, continuation bytes, lead bytes of each length, bytes
// never in UTF-8, and those of the private range's characters (F4 8F B8..BB xx).
const std::string kBytes{'a',    '\0',   '\x7F', '\x80', '\x8F', '\xA9', '\xAC', '\xB8', '\xBB',
                         '\xBF', '\xC0', '\xC3', '\xE2', '\xED', '\xF0', '\xF4', '\xFF'};

// Every string of at most `longest` bytes of kBytes.
std::vector<std::string> everyString(std::size_t longest) {
    std::vector<std::string> all{""};
    for (std::size_t from = 0, length = 1; length <= longest; ++length) {
        const std::size_t to = all.size();
        for (std::size_t at = from; at < to; ++at)
            for (const char byte : kBytes)
                all.push_back(all[at] + byte);
        from = to;
    }
    return all;
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Valid UTF-8 as the platform reads it: no byte stands alone unless it is ASCII.
bool isUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = platform::characterLength(text, at);
        if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
        at += length;
    }
    return true;
}

std::string utf8(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

TEST(PgTextTest, EveryShortByteStringGoesThereAndBackAsValidTextWithoutNul) {
    for (const std::string& bytes : everyString(4)) {
        const std::string text = toServerText(bytes);
        ASSERT_EQ(fromServerText(text), bytes);
        ASSERT_TRUE(isUtf8(text));
        ASSERT_EQ(text.find('\0'), std::string::npos);
        // Ordinary text is kept: what is valid, without NUL and the private range, is as it was.
        const bool ordinary = isUtf8(bytes) && bytes.find('\0') == std::string::npos &&
                              bytes.find("\xF4\x8F\xB8") == std::string::npos &&
                              bytes.find("\xF4\x8F\xBB") == std::string::npos;
        if (ordinary)
            ASSERT_EQ(text, bytes);
        else
            ASSERT_NE(text, bytes);
    }
}

TEST(PgTextTest, TextThatBeginsWithACharacterIsFoundInsideTheServerForm) {
    // Every slice of every string that starts on a byte other than a continuation byte, and is
    // followed by such a byte or by nothing.
    for (const std::string& bytes : everyString(4)) {
        const std::string text = toServerText(bytes);
        for (std::size_t from = 0; from < bytes.size(); ++from) {
            if (isContinuation(bytes[from]))
                continue;
            for (std::size_t to = from + 1; to <= bytes.size(); ++to)
                if (to == bytes.size() || !isContinuation(bytes[to])) {
                    ASSERT_NE(text.find(toServerText(bytes.substr(from, to - from))),
                              std::string::npos);
                }
        }
    }
}

TEST(PgTextTest, EveryCharacterButNulAndThePrivateRangeIsKept) {
    for (char32_t code = 1; code <= 0x10FFFF; code += code < 0x800 ? 1 : 61) {
        if ((code >= 0xD800 && code <= 0xDFFF) || (code >= 0x10FE00 && code <= 0x10FEFF))
            continue;
        ASSERT_EQ(toServerText(utf8(code)), utf8(code)) << static_cast<std::uint32_t>(code);
    }
    EXPECT_EQ(toServerText(utf8(0x10FDFF) + utf8(0x10FF00)), utf8(0x10FDFF) + utf8(0x10FF00));
}

TEST(PgTextTest, AUriShownLeavesItsPasswordOut) {
    EXPECT_EQ(uriForDisplay("postgresql://ann:s3cret@db.example:5433/cat?sslmode=require"),
              "postgresql://ann@db.example:5433/cat?sslmode=require");
    EXPECT_EQ(uriForDisplay("postgresql://ann@db/cat?password=x&sslmode=require&password=y"),
              "postgresql://ann@db/cat?sslmode=require");
    EXPECT_EQ(uriForDisplay("postgresql:///cat?password=x"), "postgresql:///cat");
    EXPECT_EQ(uriForDisplay("host=db password=x dbname=cat"), "host=db dbname=cat");
    EXPECT_EQ(uriForDisplay("postgresql://db/cat?host=/run/a@b"),
              "postgresql://db/cat?host=/run/a@b");
}

} // namespace
} // namespace katalox::store
