/*
 * Parses the text that tells how to draw a skin image. Text without an equals sign is a bare file
 * name; otherwise it is a run of key='value' pairs, read left to right into one ImageDescription.
 * Parsing is strict: an unknown key, a missing quote or a bad number rejects the whole
 * description.
 */
#include "ui/toolkit/skin/ImageDescription.h"

namespace {

std::optional<RECT> ParseRectValue(const std::u16string& value) {
    long parts[4];
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = value.find(u',', pos);
        // The first three numbers must be followed by a comma and the fourth must not, so "1,2,3"
        // and "1,2,3,4,5" both fail.
        if ((i < 3) != (end != std::u16string::npos)) {
            return std::nullopt;
        }
        std::u16string piece = value.substr(pos, end == std::u16string::npos ? end : end - pos);
        size_t start = piece.find_first_not_of(u' ');
        if (start == std::u16string::npos) {
            return std::nullopt;
        }
        bool negative = piece[start] == u'-';
        size_t digit = negative ? start + 1 : start;
        if (digit >= piece.size()) {
            return std::nullopt;
        }
        long number = 0;
        for (; digit < piece.size() && piece[digit] != u' '; ++digit) {
            // The limit is tested before the next digit is added, so number never exceeds 10000009
            // and cannot overflow a 32-bit long.
            if (piece[digit] < u'0' || piece[digit] > u'9' || number > 1000000) {
                return std::nullopt;
            }
            number = number * 10 + (piece[digit] - u'0');
        }
        // Only spaces may follow the digits: "12 " passes, "1 2" does not.
        if (piece.find_first_not_of(u' ', digit) != std::u16string::npos) {
            return std::nullopt;
        }
        parts[i] = negative ? -number : number;
        pos = end + 1;
    }
    return RECT{static_cast<LONG>(parts[0]), static_cast<LONG>(parts[1]),
                static_cast<LONG>(parts[2]), static_cast<LONG>(parts[3])};
}

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

std::optional<ImageDescription> ImageDescription::Parse(const std::u16string& text) {
    ImageDescription image;
    if (text.find(u'=') == std::u16string::npos) {
        size_t first = text.find_first_not_of(u" \t");
        if (first == std::u16string::npos) {
            return std::nullopt;
        }
        image.file = text.substr(first, text.find_last_not_of(u" \t") + 1 - first);
        return image;
    }
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos == text.size()) {
            break;
        }
        size_t eq = text.find(u'=', pos);
        if (eq == std::u16string::npos || eq + 1 >= text.size()) {
            return std::nullopt;
        }
        // The key runs right up to the equals sign, so a space before the sign becomes part of it
        // and the key is not recognised.
        std::u16string key = text.substr(pos, eq - pos);
        char16_t quote = text[eq + 1];
        if (quote != u'\'' && quote != u'"') {
            return std::nullopt;
        }
        // The value ends at the same kind of quote that opened it, so it may contain the other
        // kind.
        size_t close = text.find(quote, eq + 2);
        if (close == std::u16string::npos) {
            return std::nullopt;
        }
        std::u16string value = text.substr(eq + 2, close - eq - 2);
        pos = close + 1;
        // A repeated key overwrites the earlier value.
        if (key == u"file") {
            image.file = value;
        } else if (key == u"source" || key == u"dest" || key == u"corner") {
            std::optional<RECT> rect = ParseRectValue(value);
            if (!rect) {
                return std::nullopt;
            }
            if (key == u"source") {
                image.source = rect;
            } else if (key == u"dest") {
                image.dest = rect;
            } else {
                image.corner = *rect;
            }
        } else if (key == u"fade") {
            int fade = 0;
            for (char16_t c : value) {
                // Testing fade before each digit stops long input early: "3000" fails at its
                // fourth digit, with fade at 300. "300" ends the loop and fails the check below.
                if (c < u'0' || c > u'9' || fade > 255) {
                    return std::nullopt;
                }
                fade = fade * 10 + (c - u'0');
            }
            if (value.empty() || fade > 255) {
                return std::nullopt;
            }
            image.fade = fade;
        } else {
            return std::nullopt;
        }
    }
    // Pairs without a file, or with an empty one, give nothing to draw.
    if (image.file.empty()) {
        return std::nullopt;
    }
    return image;
}
