/*
 * Checks how one image description string becomes a file name with optional source and dest
 * rectangles, a corner and a fade, or is refused as a whole. A table runs each text through the
 * parser and compares the fields; a second test covers corner and fade. A bare file name and the
 * key='value' form are both accepted, while a missing file, a short or non-numeric rectangle, bad
 * quoting or an unknown key gives no value.
 */
#include "ui/toolkit/skin/ImageDescription.h"

#include <gtest/gtest.h>

TEST(ImageDescriptionTest, ParsesTheFormsSkinsAndWindowsUse) {
    struct Case {
        const char16_t* text;
        bool valid;
        const char16_t* file;
        std::optional<RECT> source;
        std::optional<RECT> dest;
    } cases[] = {
        {u"file='images/灰色.png' source='0,0,10,10' dest='30,3,40,13'", true, u"images/灰色.png",
         RECT{0, 0, 10, 10}, RECT{30, 3, 40, 13}},
        {u"images/置顶.png", true, u"images/置顶.png", std::nullopt, std::nullopt},
        {u"  images/a.png ", true, u"images/a.png", std::nullopt, std::nullopt},
        {u"file=\"b.png\" dest='-2, 0 ,4,5'", true, u"b.png", std::nullopt, RECT{-2, 0, 4, 5}},
        {u"", false, u"", std::nullopt, std::nullopt},
        {u"source='0,0,1,1'", false, u"", std::nullopt, std::nullopt}, // no file
        {u"file='a.png' source='0,0,10'", false, u"", std::nullopt, std::nullopt},
        {u"file='a.png' source='0,0,x,1'", false, u"", std::nullopt, std::nullopt},
        {u"file='a.png", false, u"", std::nullopt, std::nullopt},             // unterminated
        {u"file=a.png", false, u"", std::nullopt, std::nullopt},              // unquoted
        {u"file='a.png' colour='1'", false, u"", std::nullopt, std::nullopt}, // unknown key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        auto image = ImageDescription::Parse(c.text);
        ASSERT_EQ(image.has_value(), c.valid);
        // A refused text has no fields to read, so the other columns of its row are not compared.
        if (c.valid) {
            EXPECT_EQ(image->file, c.file);
            EXPECT_EQ(image->source, c.source);
            EXPECT_EQ(image->dest, c.dest);
        }
    }
}

TEST(ImageDescriptionTest, FadeAndCorner) {
    auto image = ImageDescription::Parse(u"file='a.png' corner='2,3,4,5' fade='128'");
    ASSERT_TRUE(image);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(image->corner, (RECT{2, 3, 4, 5}));
    EXPECT_EQ(image->fade, 128);
    EXPECT_FALSE(ImageDescription::Parse(u"file='a.png' fade='256'"));
}
