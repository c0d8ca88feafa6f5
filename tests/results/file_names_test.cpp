/*
 * Checks the builders of per-point file names. Each writes into a string padded with blanks to a
 * fixed width of 80, 70 or 45. The name starts with "GP#" and the point number, then latitude and
 * longitude with two decimals and a hemisphere letter, then the label chosen from `months` by a
 * 1-based month. Settings fields and a tag for the kind of table follow. A number too wide for its
 * field becomes asterisks, but a point number too large leaves only "GP#". `file_name` returns the
 * name without the padding.
 */
#include "results/file_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Thirteen labels: months 1 to 12, plus 13 for a season. A month m picks months[m - 1].
const std::vector<std::string> months{"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL",
                                      "AUG", "SEP", "OCT", "NOV", "DEC", "JJA"};

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One row per call of ics9fil1 or ics10fil1. The fixed arguments 99 and "XYZ" appear in no
// expected name.
struct TableCase {
  const char* what;
  bool replicates;  // ics10fil1, else ics9fil1
  int point;
  int month;
  float latitude;
  float longitude;
  std::string dvar;
  int dist, mins, screen;
  float wgt;
  int power_flag;
  float selector;
  int armod, hplp;
  std::string expected;
};

TEST(PerPointNames, ReconstructionAndReplicateTables) {
  const std::string head = "GP#7_35.25N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_";
  // The ending reads "AR" for positive armod and "noAR" otherwise. Then comes "_hp" for positive
  // hplp, "_lp" for negative and nothing for 0. "ipt" appears only when power_flag is 1 and the
  // selector is 1.0. The name closes with "recon.txt" from ics9fil1 or "boots.txt" from ics10fil1.
  const TableCase cases[] = {
      {"worked plain name", false, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 0, 0,
       "GP#7_35.25N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_noAR_recon.txt"},
      {"worked ipt replicate name", true, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 1, 1.0f, 1, 5,
       "GP#7_35.25N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_AR_hp_iptboots.txt"},
      {"power flag with selector 0.5 is plain", false, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 1,
       0.5f, 0, 0, head + "noAR_recon.txt"},
      {"selector 1.0 without power flag is plain", true, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f,
       0, 1.0f, 0, 0, head + "noAR_boots.txt"},
      {"HPLP 3", false, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 0, 3,
       head + "noAR_hp_recon.txt"},
      {"HPLP -1", false, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 0, -1,
       head + "noAR_lp_recon.txt"},
      {"ARMOD -1", true, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 1, 1.0f, -1, -1,
       head + "noAR_lp_iptboots.txt"},
      {"ARMOD 1, HPLP 0", false, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 1, 1.0f, 1, 0,
       head + "AR_iptrecon.txt"},
      {"ARMOD 1, HPLP -2", true, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 1, -2,
       head + "AR_lp_boots.txt"},
      {"ARMOD 2 is named like ARMOD 1", false, 7, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 2,
       1, head + "AR_hp_recon.txt"},
      {"five-digit point", false, 12345, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 1, 1.0f, 0, -5,
       "GP#12345_35.25N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_noAR_lp_iptrecon.txt"},
      {"two-digit point, latitude 5", false, 10, 13, 5.0f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 0, 0,
       "GP#10_05.00N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_noAR_recon.txt"},
      {"zero settings", false, 7, 1, 0.0f, 180.0f, "PDSI", 0, 0, 0, 0.0f, 0, 0.0f, 0, 0,
       "GP#7_00.00N_180.00E_JAN_PDSI_00000_000_00cl_0.00wgt_noAR_recon.txt"},
      {"small settings, southern and western fractions", false, 7, 1, -0.25f, -0.25f, "PDSI", 5, 1, 5, 1.25f,
       0, 0.0f, 0, 0, "GP#7_00.25S_000.25W_JAN_PDSI_00005_001_05cl_1.25wgt_noAR_recon.txt"},
      {"the letter follows the sign, not the rounded text", false, 7, 1, -0.001f, 99.999f, "PDSI", 5, 1, 5,
       1.25f, 0, 0.0f, 0, 0, "GP#7_00.00S_100.00E_JAN_PDSI_00005_001_05cl_1.25wgt_noAR_recon.txt"},
      {"rounding up keeps all digits", false, 7, 1, 9.996f, 45.5f, "PDSI", 5, 1, 5, 1.25f, 0, 0.0f, 0, 0,
       "GP#7_10.00N_045.50E_JAN_PDSI_00005_001_05cl_1.25wgt_noAR_recon.txt"},
      {"DVAR keeps its trailing blank", false, 7, 13, 35.25f, -110.75f, "PRE ", 500, 1, 90, 0.5f, 0, 0.0f, 0,
       0, "GP#7_35.25N_110.75W_JJA_PRE _00500_001_90cl_0.50wgt_noAR_recon.txt"},
      {"too wide settings fill with asterisks", false, 7, 13, 35.25f, -110.75f, "PDSI", 100000, 1000, 100,
       10.0f, 0, 0.0f, 0, 0, "GP#7_35.25N_110.75W_JJA_PDSI_*****_***_**cl_****wgt_noAR_recon.txt"},
      // A path separator in DVAR would put the file into another folder.
      {"DVAR with a slash and dots", false, 7, 13, 35.25f, -110.75f, "../x", 500, 1, 90, 0.5f, 0, 0.0f, 0, 0,
       "GP#7_35.25N_110.75W_JJA_.._x_00500_001_90cl_0.50wgt_noAR_recon.txt"},
      {"point 100000", false, 100000, 13, 35.25f, -110.75f, "PDSI", 500, 1, 90, 0.5f, 0, 0.0f, 0, 0, "GP#"},
  };
  // Latitude takes five characters (05.00) and longitude six (000.25). The letter follows the
  // sign, so -0.001 prints 00.00S, while 0 and 180 take N and E. Distance takes five digits, the
  // next setting three, and screen two before "cl". The weight takes four characters. A slash in
  // DVAR becomes an underscore.
  for (const TableCase& c : cases) {
    // The long old contents show that the builder replaces the whole string and sets its length to
    // 80.
    std::string name = "old contents that are longer than any name could ever be, old contents, old!";
    auto build = c.replicates ? ics10fil1 : ics9fil1;
    build(name, months, c.point, c.month, 99, c.latitude, c.longitude, c.dvar, "XYZ", c.dist, c.mins,
          c.screen, c.wgt, c.power_flag, c.selector, c.armod, c.hplp);
    EXPECT_EQ(name, padded(c.expected, 80)) << c.what;
    // `file_name` drops only the padding, so the blank inside "PRE " stays; a point of 100000
    // yields just "GP#".
    EXPECT_EQ(file_name(name), c.expected) << c.what;
  }
}

TEST(PerPointNames, PlainAndBackTransformedTablesNeverShareANameAtPowerOne) {
  // Best power exactly 1.0 under the power transformation: the plain table
  // is named with the plain selector, so the back-transformed table
  // written after it does not replace it.
  std::string plain, ipt, other;
  ics9fil1(plain, months, 3, 13, 1, 35.25f, -110.75f, "PDSI", "JJA", 500, 1, 90, 0.5f, 1,
           plain_table_selector, 1, 0);
  ics9fil1(ipt, months, 3, 13, 1, 35.25f, -110.75f, "PDSI", "JJA", 500, 1, 90, 0.5f, 1,
           ipt_table_selector, 1, 0);
  // With power_flag 1 and armod 1, the two selector constants end the names in "recon.txt" and
  // "iptrecon.txt" respectively.
  EXPECT_NE(file_name(plain), file_name(ipt));
  EXPECT_EQ(file_name(plain), "GP#3_35.25N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_AR_recon.txt");
  EXPECT_EQ(file_name(ipt), "GP#3_35.25N_110.75W_JJA_PDSI_00500_001_90cl_0.50wgt_AR_iptrecon.txt");
  // Any other best power gave the plain name before; it still does.
  ics9fil1(other, months, 3, 13, 1, 35.25f, -110.75f, "PDSI", "JJA", 500, 1, 90, 0.5f, 1, 0.5f, 1, 0);
  // A selector of 0.5 builds exactly the plain-selector name, padding included.
  EXPECT_EQ(other, plain);
}

// ics10fil2 pads to 70 and ends in "boots_dec.txt", with no AR, filter or ipt part. The settings
// 1, 5 and 1.5 print as "001", "05cl" and "1.50wgt".
TEST(PerPointNames, DecadalReplicateFile) {
  struct Case {
    const char* what;
    int point;
    int dist;
    float latitude;
    float longitude;
    std::string expected;
  };
  const Case cases[] = {
      {"worked name", 7, 500, -5.5f, 120.25f, "GP#7_05.50S_120.25E_JJA_PDSI_00500_001_05cl_1.50wgt_boots_dec.txt"},
      {"five-digit point", 42000, 500, -5.5f, 120.25f,
       "GP#42000_05.50S_120.25E_JJA_PDSI_00500_001_05cl_1.50wgt_boots_dec.txt"},
      {"DIST too wide", 7, 100000, -5.5f, 120.25f,
       "GP#7_05.50S_120.25E_JJA_PDSI_*****_001_05cl_1.50wgt_boots_dec.txt"},
      {"zero and signs", 7, 0, 0.0f, -0.25f, "GP#7_00.00N_000.25W_JJA_PDSI_00000_001_05cl_1.50wgt_boots_dec.txt"},
      {"point 100000", 100000, 500, -5.5f, 120.25f, "GP#"},
  };
  for (const Case& c : cases) {
    std::string name;
    ics10fil2(name, months, c.point, 13, 0, c.latitude, c.longitude, "PDSI", "JJA", c.dist, 1, 5, 1.5f);
    EXPECT_EQ(name, padded(c.expected, 70)) << c.what;
  }
}

// ics7fil1 writes the nest number as three zero-padded digits after "mod#", with asterisks from
// 1000 on. ics8fil1 ends in "nested_recon.txt", and its nest argument does not appear in the name.
// Both pad to 45; a five-digit point gives a 44-character name.
TEST(PerPointNames, NestModelAndNestedReconstruction) {
  std::string name;
  ics7fil1(name, months, 9, 13, 7, 5.0f, -5.0f);
  EXPECT_EQ(name, padded("GP#9_05.00N_005.00W_JJA_mod#007_rec.txt", 45));
  ics7fil1(name, months, 10, 1, 100, 5.0f, 45.5f);
  EXPECT_EQ(name, padded("GP#10_05.00N_045.50E_JAN_mod#100_rec.txt", 45));
  ics7fil1(name, months, 9, 13, 1000, -0.001f, 180.0f);
  EXPECT_EQ(name, padded("GP#9_00.00S_180.00E_JJA_mod#***_rec.txt", 45));
  ics8fil1(name, months, 12345, 13, 7, -0.25f, 99.999f);
  EXPECT_EQ(name, padded("GP#12345_00.25S_100.00E_JJA_nested_recon.txt", 45));
  EXPECT_EQ(file_name(name).size(), 44u);
  ics8fil1(name, months, 100000, 13, 7, 5.0f, 5.0f);
  EXPECT_EQ(name, padded("GP#", 45));
}

// The five builders share one signature and differ only in their tag: crns, nss, pcs, pcnss or
// rcw. The nest number is written unpadded up to three digits, and the point up to four. A
// negative point becomes a single asterisk, and a point of 10000 leaves just "GP#".
TEST(NestExportNames, FiveTags) {
  struct Case {
    const char* what;
    void (*build)(std::string&, std::span<const std::string>, int, int, int);
    int point, month, nest;
    std::string expected;
  };
  const Case cases[] = {
      {"worked crns name", ics4fil1, 7, 1, 3, "GP#7_nmod#3_crns_JAN.txt"},
      {"worked pcnss name", ics5fil2, 10, 1, 12, "GP#10_nmod#12_pcnss_JAN.txt"},
      {"four-digit point, three-digit nest", ics4fil1, 1234, 1, 100, "GP#1234_nmod#100_crns_JAN.txt"},
      {"the longest name", ics5fil2, 9999, 1, 999, "GP#9999_nmod#999_pcnss_JAN.txt"},
      {"nss, season label", ics4fil2, 7, 13, 3, "GP#7_nmod#3_nss_JJA.txt"},
      {"pcs", ics5fil1, 7, 12, 3, "GP#7_nmod#3_pcs_DEC.txt"},
      {"rcw", ics6fil1, 7, 1, 0, "GP#7_nmod#0_rcw_JAN.txt"},
      {"negative point and huge nest", ics6fil1, -3, 1, 1000, "GP#*_nmod#***_rcw_JAN.txt"},
      {"point 10000", ics4fil1, 10000, 1, 3, "GP#"},
  };
  for (const Case& c : cases) {
    std::string name(60, 'x');  // a longer old name leaves nothing behind
    c.build(name, months, c.point, c.month, c.nest);
    EXPECT_EQ(name, padded(c.expected, 45)) << c.what;
  }
}

}  // namespace
}  // namespace quorvane
