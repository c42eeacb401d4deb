// Tokenizer classes.
#include <gtest/gtest.h>

#include <string>

#include "forth/fparse.h"

TEST(Parse, TokenClasses) {
    // Quotes are not part of a string token, and the closing one must be followed by a blank or
    // the end; otherwise the text is read as a word. A leading point needs a sign to make a float:
    // +.5 is one, .5 is a word. The byte 0xff ends the text. Its literals are split so that the
    // hex escape does not take in the letters after it.
    struct Row { const char *text; int cls; const char *token; } rows[] = {
        {"42", FS_TOKEN_INT, "42"},       {"+5", FS_TOKEN_INT, "+5"},       {"-12", FS_TOKEN_INT, "-12"},
        {"007", FS_TOKEN_INT, "007"},     {"5.", FS_TOKEN_FLOAT, "5."},     {"-5.25", FS_TOKEN_FLOAT, "-5.25"},
        {"+.5", FS_TOKEN_FLOAT, "+.5"},   {"3.14", FS_TOKEN_FLOAT, "3.14"}, {"+.", FS_TOKEN_FLOAT, "+."},
        {"-.", FS_TOKEN_FLOAT, "-."},     {".5", FS_TOKEN_WORD, ".5"},      {"1e5", FS_TOKEN_WORD, "1e5"},
        {"0x1F", FS_TOKEN_WORD, "0x1F"},  {"5a", FS_TOKEN_WORD, "5a"},      {"1.2.3", FS_TOKEN_WORD, "1.2.3"},
        {"+", FS_TOKEN_WORD, "+"},        {"-", FS_TOKEN_WORD, "-"},        {"7", FS_TOKEN_INT, "7"},
        {"\"hi there\" x", FS_TOKEN_STRING, "hi there"}, {"\"\"", FS_TOKEN_STRING, ""},
        {"\"ab\"c d", FS_TOKEN_WORD, "\"ab\"c"},         {"\"open end", FS_TOKEN_WORD, "\"open"},
        {"  \t\n", FS_TOKEN_NONE, ""},    {"\xff" "abc", FS_TOKEN_NONE, ""}, {"ab\xff" "cd", FS_TOKEN_WORD, "ab"},
        {"\"a\nb\"", FS_TOKEN_STRING, "a\nb"},
    };
    for (const auto &r : rows) {
        const char *a, *b, *next;
        EXPECT_EQ(parse_get_token(r.text, &a, &b, &next), r.cls) << r.text;
        // The token is the range from a up to but not including b; it points into the text and has
        // no terminator of its own.
        EXPECT_EQ(std::string(a, b), r.token) << r.text;
    }
}

TEST(Parse, StringParsePositionIsAfterTheQuote) {
    const char *text = "\"hi there\" type", *a, *b, *next;
    ASSERT_EQ(parse_get_token(text, &a, &b, &next), FS_TOKEN_STRING);
    // The blank after the closing quote is not consumed.
    EXPECT_STREQ(next, " type");
}

TEST(Parse, General) {
    const char *a, *b, *next;
    const char *text = "  one two";
    ASSERT_EQ(parse_general(text, " ", " ", &a, &b, &next), 1);
    EXPECT_EQ(std::string(a, b), "one");
    // Unlike the string case above, the delimiter that ended the token is consumed, so next is
    // already at "two".
    EXPECT_STREQ(next, "two");
    ASSERT_EQ(parse_general(next, " ", " ", &a, &b, &next), 1);
    EXPECT_EQ(std::string(a, b), "two");
    EXPECT_EQ(*next, 0);
    // At the end of the text next stays on the terminator, so calling again is valid and returns
    // 0.
    EXPECT_EQ(parse_general(next, " ", " ", &a, &b, &next), 0);
    EXPECT_EQ(parse_general("   ", " ", " ", &a, &b, &next), 0);
    // no delimiter set: nothing skipped
    ASSERT_EQ(parse_general(" x)", nullptr, ")", &a, &b, &next), 1);
    // The leading blank is kept because the set of characters to skip is null.
    EXPECT_EQ(std::string(a, b), " x");
    EXPECT_EQ(*next, 0);
}
