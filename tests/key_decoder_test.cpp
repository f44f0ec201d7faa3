#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decodes bytes as a terminal sends them; a pause (the timeout) follows the
// whole input and every position listed in pauses.
std::string decode(const std::string& bytes, std::vector<size_t> pauses = {}) {
  didi::KeyDecoder decoder{};
  std::string codes;
  auto append = [&](didi::KeyCodes keys) {
    codes.append(reinterpret_cast<const char*>(keys.code), keys.count);
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (std::find(pauses.begin(), pauses.end(), i) != pauses.end()) {
      append(didi::decode_timeout(decoder));
    }
    append(didi::decode_byte(decoder, static_cast<uint8_t>(bytes[i])));
  }
  if (didi::decoder_pending(decoder)) append(didi::decode_timeout(decoder));
  return codes;
}

std::string ext(char scan) {
  return std::string(1, '\0') + scan;
}

const std::string finish = ext('\x1c'), f6 = ext('\x40'), case_key = ext('\x2a');
const std::string mode = ext('\x38'), erase = ext('\x4b'), del = ext('\x53');

struct DecoderCase {
  const char* what;
  std::string bytes;
  std::string codes;
};

void PrintTo(const DecoderCase& c, std::ostream* os) {
  *os << c.what;
}

class Decoder : public testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, Delivers) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().codes);
}

// However the bytes are cut into reads, the keys are the same.
TEST_P(Decoder, SplitAnywhere) {
  didi::KeyDecoder decoder{};
  std::string whole;
  for (uint8_t byte : GetParam().bytes) {
    didi::KeyCodes keys = didi::decode_byte(decoder, byte);
    whole.append(reinterpret_cast<const char*>(keys.code), keys.count);
  }
  std::string at_end = whole;
  if (didi::decoder_pending(decoder)) {
    didi::KeyCodes keys = didi::decode_timeout(decoder);
    at_end.append(reinterpret_cast<const char*>(keys.code), keys.count);
  }
  EXPECT_EQ(at_end, GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Decoder,
    testing::Values(
        DecoderCase{"letters_upper", "HELLO", "HELLO"},
        DecoderCase{"letters_lower_become_upper", "hello", "HELLO"},
        DecoderCase{"digits_and_point", "0.9", "0.9"},
        DecoderCase{"other_printables", "-+ ~", "-+ ~"},
        DecoderCase{"control_codes", "\x03\x13\x11", "\x03\x13\x11"},
        DecoderCase{"nul_dropped", std::string("A\0B", 3), "AB"},
        DecoderCase{"cr_finishes", "\r", finish}, DecoderCase{"lf_finishes", "\n", finish},
        DecoderCase{"tab_toggles_case", "\t", case_key},
        DecoderCase{"backspace_codes_erase", "\x7f\x08", erase + erase},
        DecoderCase{"esc_alone", "\x1b", "\x1b"}, DecoderCase{"left_csi", "\x1b[D", erase},
        DecoderCase{"left_ss3", "\x1bOD", erase},
        DecoderCase{"left_with_modifier", "\x1b[1;5D", erase},
        DecoderCase{"delete", "\x1b[3~", del},
        DecoderCase{"delete_with_modifier", "\x1b[3;2~", del},
        DecoderCase{"delete_rxvt_shifted", "\x1b[3$", del}, DecoderCase{"f6", "\x1b[17~", f6},
        DecoderCase{"f6_with_modifier", "\x1b[17;2~", f6}, DecoderCase{"f2_ss3", "\x1bOQ", mode},
        DecoderCase{"f2_vt", "\x1b[12~", mode}, DecoderCase{"f2_linux_console", "\x1b[[B", mode},
        DecoderCase{"f2_with_modifier", "\x1b[1;2Q", mode},
        DecoderCase{"shift_tab", "\x1b[Z", mode},
        DecoderCase{"unknown_csi_dropped", "\x1b[A\x1b[1;5C\x1b[200~", ""},
        DecoderCase{"unknown_tilde_dropped", "\x1b[15~\x1b[2~", ""},
        DecoderCase{"linux_f1_dropped", "\x1b[[A", ""},
        DecoderCase{"alt_letter_dropped", "\x1bx", ""},
        DecoderCase{"unknown_ss3_dropped", "\x1bOP\x1bOA", ""},
        DecoderCase{"left_with_other_number_dropped", "\x1b[2D", ""},
        DecoderCase{"keys_around_a_sequence", "a\x1b[Db", "A" + erase + "B"},
        DecoderCase{"control_code_ends_a_sequence", "\x1b[1\r", finish},
        DecoderCase{"esc_starts_over", "\x1b[1\x1b[D", erase},
        DecoderCase{"sequence_cut_short", "\x1b[1;", ""}),
    [](const testing::TestParamInfo<DecoderCase>& p) { return std::string(p.param.what); });

TEST(DecoderTiming, PauseAfterEscIsTheEscKey) {
  EXPECT_EQ(decode("\x1b[D", {1}),
            "\x1b"
            "[D");
  EXPECT_EQ(decode("\x1b\x1b", {1}), "\x1b\x1b");
}

// Any byte stream: every byte is taken, and only the six extended keys appear.
TEST(DecoderTiming, EveryStreamGivesKnownCodes) {
  uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    didi::KeyDecoder decoder{};
    for (int i = 0; i < 16; ++i) {
      state = state * 1103515245u + 12345u;
      const char pool[] = "\x1b[O;0123~DQZ$\r\tAa\x7f\x00";
      uint8_t byte = static_cast<uint8_t>(state >> 16 & 1 ? pool[(state >> 17) % (sizeof pool - 1)]
                                                          : (state >> 17));
      didi::KeyCodes keys = didi::decode_byte(decoder, byte);
      ASSERT_LE(keys.count, 2);
      if (keys.count == 2) {
        ASSERT_EQ(keys.code[0], 0);
        EXPECT_NE(std::string("\x1c\x40\x2a\x38\x4b\x53").find(static_cast<char>(keys.code[1])),
                  std::string::npos);
      }
      if (keys.count == 1) {
        EXPECT_NE(keys.code[0], 0);
      }
    }
  }
}

}  // namespace
