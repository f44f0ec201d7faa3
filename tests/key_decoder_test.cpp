/*
 * Feeds terminal byte strings to the key decoder and compares the codes it delivers with a table
 * of expected ones. A row's bytes go in one at a time through decode_byte, and decode_timeout
 * stands in for the silence by which a lone Esc is told from the start of a sequence. The decoder
 * keeps its state between calls, so each run starts with a fresh one, and a sequence still pending
 * at the end needs a last timeout to come out.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "keypad_keys.h"
#include "named_cases.h"

namespace {

using cases::PrintTo;

// Decodes bytes as a terminal sends them; a pause (the timeout) follows the
// whole input and every position listed in pauses.
std::string decode(const std::string& bytes, std::vector<size_t> pauses = {}) {
  didi::KeyDecoder decoder{};
  std::string codes;
  // Appends by count, not up to a terminator, because a key's codes may themselves begin with a
  // zero byte.
  auto append = [&](didi::KeyCodes keys) {
    codes.append(reinterpret_cast<const char*>(keys.code), keys.count);
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The pause comes before byte i, so {1} falls between the first and the second byte. An index
    // equal to the input's size is not reached here; the end of the input is handled after the
    // loop.
    if (std::find(pauses.begin(), pauses.end(), i) != pauses.end()) {
      append(didi::decode_timeout(decoder));
    }
    append(didi::decode_byte(decoder, static_cast<uint8_t>(bytes[i])));
  }
  // Without this a lone Esc, or a sequence cut short such as Esc [ 1 ; would deliver nothing, as
  // no further byte comes to settle it.
  if (didi::decoder_pending(decoder)) append(didi::decode_timeout(decoder));
  return codes;
}

// An extended key is two codes, a zero byte and then the scan code. The zero is built by count,
// since a "\0" literal would convert to an empty string.
std::string ext(char scan) {
  return std::string(1, '\0') + scan;
}

const std::string finish = keypad::enter, f6 = keypad::f6, case_key = keypad::shift;
// Left arrow and backspace share the erase code, so left has no extended code below as the other
// arrows do.
const std::string mode = keypad::alt, erase = keypad::left, del = keypad::del;
const std::string up = ext('\x48'), down = ext('\x50'), right = ext('\x4d');
// A sequence or Alt combination that matches no key is expected as two zero bytes, one key rather
// than its bytes as text.
const std::string home = ext('\x47'), end = ext('\x4f'), unknown = ext('\0');

// Both strings may hold zero bytes. An input with one must give its length, as nul_is_ctrl_at does
// with 3, or it would end at the zero.
struct DecoderCase {
  const char* name;
  std::string bytes;
  std::string codes;
};

class Decoder : public testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, Delivers) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().codes);
}

// However the bytes are cut into reads, the keys are the same.
TEST_P(Decoder, SplitAnywhere) {
  didi::KeyDecoder decoder{};
  std::string whole;
  // No timeout is given between bytes, so a sequence must survive any number of separate calls.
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

// The expected letters are not plain upper case: O comes out as 9 and Z as 0. The number 273 is
// 256 + 17, so a parameter kept in 8 bits would wrap to 17 and pass for F6. In alt_letters the
// literal is split before A because A is a hex digit and would otherwise be taken into the \x1b
// escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, Decoder,
    testing::Values(
        DecoderCase{"letters_upper", "HELLO", "HELL9"},
        DecoderCase{"letters_lower_become_upper", "hello", "HELL9"},
        DecoderCase{"a_to_z_all_mapped", "az", "A0"}, DecoderCase{"digits_and_point", "0.9", "0.9"},
        DecoderCase{"other_printables", "-+ ~", "-+ ~"},
        DecoderCase{"control_codes", "\x03\x13\x11", "\x03\x13\x11"},
        DecoderCase{"nul_is_ctrl_at", std::string("A\0B", 3), "A" + ext('\x03') + "B"},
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
        DecoderCase{"arrows", "\x1b[A\x1b[B\x1b[C\x1bOA", up + down + right + up},
        DecoderCase{"modified_arrows_as_plain", "\x1b[1;5A\x1b[1;2C\x1b[1;5D", up + right + erase},
        DecoderCase{"rxvt_modified_arrows", "\x1b[a\x1b[b\x1bOc\x1bOd", up + down + right + erase},
        DecoderCase{"home_end_xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", home + end + home + end},
        DecoderCase{"home_end_vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", home + end + home + end},
        DecoderCase{"insert_and_pages", "\x1b[2~\x1b[5~\x1b[6~",
                    ext('\x52') + ext('\x49') + ext('\x51')},
        DecoderCase{"f1_to_f5", "\x1bOP\x1bOR\x1bOS\x1b[15~",
                    ext('\x3b') + ext('\x3d') + ext('\x3e') + ext('\x3f')},
        DecoderCase{
            "f7_to_f12", "\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
            ext('\x41') + ext('\x42') + ext('\x43') + ext('\x44') + ext('\x85') + ext('\x86')},
        DecoderCase{"linux_console_f1_f3", "\x1b[[A\x1b[[C", ext('\x3b') + ext('\x3d')},
        DecoderCase{"keypad_enter", "\x1bOM", finish},
        DecoderCase{"keypad_digits_and_point", "\x1bOp\x1bOy\x1bOw\x1bOn", "097."},
        DecoderCase{"keypad_operators", "\x1bOj\x1bOk\x1bOm\x1bOo", "*+-/"},
        DecoderCase{"keypad_comma_and_equals", "\x1bOl\x1bOX", ",="},
        DecoderCase{"alt_letters",
                    "\x1b"
                    "x\x1b"
                    "A",
                    ext('\x2d') + ext('\x1e')},
        DecoderCase{"alt_digits",
                    "\x1b"
                    "1\x1b"
                    "0",
                    ext('\x78') + ext('\x81')},
        DecoderCase{"alt_other", "\x1b-", unknown},
        DecoderCase{"unknown_sequences_are_one_key", "\x1b[200~\x1b[2y\x1bOz",
                    unknown + unknown + unknown},
        // xterm with modifyCursorKeys 0 or 1 puts the modifier first.
        DecoderCase{"modifier_first_arrows", "\x1b[2D\x1b[5A", erase + up},
        // st: Delete, Shift+Delete, Ctrl+Delete; with a number P is F1.
        DecoderCase{"st_delete_forms", "\x1b[P\x1b[2K\x1b[M", del + del + del},
        DecoderCase{"f1_modified_is_not_delete", "\x1b[1;2P", ext('\x3b')},
        DecoderCase{"other_erase_line_is_no_delete", "\x1b[K\x1b[1K", unknown + unknown},
        DecoderCase{"large_number_is_no_key", "\x1b[273~", unknown},
        DecoderCase{"meta_as_esc_before_a_sequence", "\x1b\x1b[D", erase},
        DecoderCase{"keys_around_a_sequence", "a\x1b[Db", "A" + erase + "B"},
        DecoderCase{"control_code_ends_a_sequence", "\x1b[1\r", finish},
        DecoderCase{"esc_starts_over", "\x1b[1\x1b[D", erase},
        DecoderCase{"sequence_cut_short", "\x1b[1;", unknown}),
    cases::Named());

TEST(DecoderTiming, PauseAfterEscIsTheEscKey) {
  // The timeout after byte 0 delivers Esc, so [ and D arrive with nothing pending and come out as
  // ordinary characters instead of the left arrow's erase.
  EXPECT_EQ(decode("\x1b[D", {1}),
            "\x1b"
            "[D");
  // The first Esc is delivered by the pause and the second by the timeout at the end. With no
  // pause, an Esc before a sequence is absorbed, as in meta_as_esc_before_a_sequence.
  EXPECT_EQ(decode("\x1b\x1b", {1}), "\x1b\x1b");
}

}  // namespace
