// What the encoder does with a picture that does not change: blocks still for a while are
// marked as such, and once every block is, the frame is a few bytes repeating the last one
// (the decoder shows exactly the last picture again) while each frame keeps its own time;
// a change right after is encoded at once and decodes cleanly.

#include "encode/CStillBlocks.h"
#include "encode/CVideoEncoder.h"

#include <cstdlib>
#include "RectText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

using namespace rtmpcastrel;

namespace {

// The caller frees the frame. Format and size are set before av_frame_get_buffer, which lays out
// the planes from them. Luma is a repeating ramp from 16 to 215, for example 16 + (10 x 3 + 20 x
// 5) % 200 = 146 at (10, 20), so blocks have detail to encode. Chroma is halved without rounding
// up, so width and height must be even.
AVFrame* Picture(int width, int height) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? height / 2 : height;
        const int columns = plane ? width / 2 : width;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                frame->data[plane][y * frame->linesize[plane] + x] =
                    uint8_t(plane ? 128 + (x - y) / 4 : 16 + (x * 3 + y * 5) % 200);
            }
        }
    }
    return frame;
}

std::vector<uint8_t> Luma(const AVFrame* frame) {
    std::vector<uint8_t> luma;
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* row = frame->data[0] + y * frame->linesize[0];
        luma.insert(luma.end(), row, row + frame->width);
    }
    return luma;
}

} // namespace

TEST(StillBlocks, BlocksSettleAfterTheirFramesAndJoinIntoRectangles) {
    CStillBlocks blocks(64, 48, 2); // 4 x 3 blocks
    blocks.Changed({});
    EXPECT_EQ(RectText(blocks.Settled()), "") << "one frame is not enough";
    blocks.Changed({{20, 20, 4, 4}}); // block (1, 1)
    // Blocks are 16 pixels wide and high. All but (1, 1) have now been still for two frames; the
    // hole splits the middle row and keeps the rows above and below from joining.
    EXPECT_EQ(RectText(blocks.Settled()), "(0,0 64x16)(0,16 16x16)(32,16 32x16)(0,32 64x16)");
    EXPECT_FALSE(blocks.AllSettled());
    blocks.Changed({});
    EXPECT_EQ(RectText(blocks.Settled()), "(0,0 64x16)(0,16 16x16)(32,16 32x16)(0,32 64x16)")
        << "the changed block needs its own two frames";
    // Block (1, 1) gets its second still frame here, so the hole closes and one rectangle covers
    // all.
    blocks.Changed({});
    EXPECT_EQ(RectText(blocks.Settled()), "(0,0 64x48)");
    EXPECT_TRUE(blocks.AllSettled());
    blocks.ChangedAll();
    EXPECT_EQ(RectText(blocks.Settled()), "");

    CStillBlocks odd(70, 40, 1); // partial blocks at the right and the bottom
    odd.Changed({{-10, -10, 5, 5}, {100, 100, 10, 10}}); // outside: nothing changes
    EXPECT_EQ(RectText(odd.Settled()), "(0,0 70x40)");
    // 70 x 40 makes 5 x 3 blocks, the last column 6 wide and the last row 8 high. This change
    // touches only the corner block, so the two full rows join and the last one stops at 64.
    odd.Changed({{66, 36, 4, 4}});
    EXPECT_EQ(RectText(odd.Settled()), "(0,0 70x32)(0,32 64x8)");
}

TEST(StillPictureEncoding, AStillPictureRepeatsExactlyAtEachSlotAndAChangeFollowsAtOnce) {
    constexpr int kWidth = 320, kHeight = 180, kFps = 10; // blocks settle in kFps / 2 frames
    VideoEncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = kFps;
    settings.bitRate = 300000;
    CVideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(settings)) << encoder.Error();
    AVFrame* picture = Picture(kWidth, kHeight);
    std::vector<MediaPacket> packets;
    const std::vector<FitRect> nothing;
    const std::vector<FitRect> square{{100, 60, 40, 40}};
    for (int slot = 0; slot < 24; ++slot) {
        const bool changes = slot == 16;
        if (changes) {
            for (int y = 60; y < 100; ++y) {
                std::fill_n(picture->data[0] + y * picture->linesize[0] + 100, 40, uint8_t(235));
            }
        }
        // Null gives no list at all, as the first frame has nothing to differ from; an empty list
        // states that nothing changed. The square has to match the pixels painted above, columns
        // 100 to 139 and rows 60 to 99.
        const std::vector<FitRect>* changed = slot == 0 ? nullptr : changes ? &square : &nothing;
        const bool key = slot == 0 || slot == 20; // a key frame after repeated ones too
        for (const MediaPacket& packet : encoder.Encode(picture, slot * 100, key, changed)) {
            packets.push_back(packet);
        }
        ASSERT_EQ(packets.size(), size_t(slot + 1)) << "slot " << slot << " has its frame";
        EXPECT_EQ(packets.back().ptsMs, slot * 100) << "slot " << slot;
    }
    // Slot 5 is the fifth still frame after the first picture, which is when kFps / 2 = 5 is
    // reached.
    for (int slot = kFps / 2; slot < 16; ++slot) {
        EXPECT_LT(packets[size_t(slot)].bytes, 32u) << "slot " << slot << " repeats";
    }
    EXPECT_GT(packets[16].bytes, 32u) << "the change is encoded in its own slot";

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_parameters_to_context(decoder, encoder.Parameters()), 0);
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Damaged data should fail the call instead of being patched over, or a bad stream could pass
    // unnoticed.
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM;
    ASSERT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
    std::vector<std::vector<uint8_t>> shown;
    AVFrame* decoded = av_frame_alloc();
    for (const MediaPacket& packet : packets) {
        AVPacket* copy = av_packet_clone(packet.packet.get());
        EXPECT_EQ(avcodec_send_packet(decoder, copy), 0) << "frame " << shown.size();
        av_packet_free(&copy);
        while (avcodec_receive_frame(decoder, decoded) == 0) {
            EXPECT_EQ(decoded->decode_error_flags, 0);
            // Copied at once, since the next avcodec_receive_frame drops the samples held in
            // decoded.
            shown.push_back(Luma(decoded));
        }
    }
    av_frame_free(&decoded);
    avcodec_free_context(&decoder);
    // No flush is sent to the decoder, so equal counts also show that it holds no frame back.
    ASSERT_EQ(shown.size(), packets.size());
    for (int slot = kFps / 2; slot < 16; ++slot) {
        EXPECT_EQ(shown[size_t(slot)], shown[size_t(slot) - 1]) << "slot " << slot;
    }
    ASSERT_NE(shown[16], shown[15]);
    const std::vector<uint8_t> expected = Luma(picture);
    // Slot 16 is the change itself and 23 the last frame, after the key frame of slot 20. Coding
    // is lossy, so the mean difference per pixel only has to stay under 4, a sum below 4 x 57600 =
    // 230400.
    for (size_t slot : {size_t(16), size_t(23)}) {
        long error = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            error += std::abs(int(shown[slot][i]) - int(expected[i]));
        }
        EXPECT_LT(double(error) / double(expected.size()), 4.0) << "slot " << slot;
    }
    av_frame_free(&picture);
}
