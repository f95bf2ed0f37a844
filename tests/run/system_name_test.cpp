// The operating-system name: the DOS / DR-DOS / 4DOS rule, and the host's name without DOS.
#include "run/system_name.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_system.h"

namespace timbrel {
namespace {

using platform::DosQueries;

// A set carry means that the DR-DOS query was not answered, so the name comes from the plain DOS
// version.
DosQueries PlainDos(std::uint8_t major, std::uint8_t minor) {
  DosQueries q;
  q.drDosCarry = true;
  q.dosMajor = major;
  q.dosMinor = minor;
  return q;
}

// With the carry clear, AL picks the name and AH decides on the ".mU" ending: 0x10 gives none,
// while 0x14 and 0x00 add it.
DosQueries DrDos(std::uint8_t al, std::uint8_t ah) {
  DosQueries q;
  q.drDosCarry = false;
  q.drDosAl = al;
  q.drDosAh = ah;
  q.dosMajor = 6;  // what DR-DOS reports to the plain query is not used
  q.dosMinor = 0;
  return q;
}

// Works on a copy, so a 4DOS answer can be laid over either kind of DOS. Only 0x44DD in AX counts
// as an answer.
DosQueries With4Dos(DosQueries q, std::uint16_t ax, std::uint8_t major, std::uint8_t minor, std::uint8_t dl) {
  q.fourDosAx = ax;
  q.fourDosBl = major;
  q.fourDosBh = minor;
  q.fourDosDl = dl;
  return q;
}

// An AL outside the known codes is shown in hex, as 0x68 in "(68h)", but 0x66 gives "DR-DOS " with
// its trailing blank. The 4DOS part ends with DL in brackets, left out when DL is 0.
TEST(OperatingSystemName, TheNamingRule) {
  struct Case {
    DosQueries q;
    const char* name;
  } cases[] = {
      {PlainDos(6, 22), "DOS 6.22"},
      {PlainDos(5, 0), "DOS 5.0"},
      {DrDos(0x63, 0x10), "DR-DOS 3.41"},
      {DrDos(0x64, 0x10), "DR-DOS 3.42"},
      {DrDos(0x65, 0x10), "DR-DOS 5.00"},
      {DrDos(0x66, 0x10), "DR-DOS "},
      {DrDos(0x67, 0x10), "DR-DOS 6.00"},
      {DrDos(0x67, 0x14), "DR-DOS 6.00.mU"},
      {DrDos(0x71, 0x10), "DR-DOS 6.0 Mar'93"},
      {DrDos(0x72, 0x10), "Novell DOS 7.0"},
      {DrDos(0x72, 0x00), "Novell DOS 7.0.mU"},
      {DrDos(0x68, 0x10), "DR-DOS (68h)"},
      {DrDos(0xA0, 0x14), "DR-DOS (A0h).mU"},
      {With4Dos(PlainDos(6, 22), 0x44DD, 6, 2, 2), "DOS 6.22 + 4DOS 6.2 (2)"},
      {With4Dos(PlainDos(6, 22), 0x44DD, 6, 2, 0), "DOS 6.22 + 4DOS 6.2"},
      {With4Dos(PlainDos(6, 22), 0x44DC, 6, 2, 2), "DOS 6.22"},  // no 4DOS answered
      {With4Dos(DrDos(0x71, 0x14), 0x44DD, 5, 52, 255), "DR-DOS 6.0 Mar'93.mU + 4DOS 5.52 (255)"},
  };
  for (const Case& c : cases) EXPECT_EQ(OperatingSystemName(c.q), c.name);
}

// The longest values make 41 characters, one more than the limit.
TEST(OperatingSystemName, CutTo40) {
  const std::string name = OperatingSystemName(With4Dos(DrDos(0x71, 0x14), 0x44DD, 255, 255, 255));
  EXPECT_EQ(name, "DR-DOS 6.0 Mar'93.mU + 4DOS 255.255 (255");  // the ")" is cut off
  EXPECT_EQ(name.size(), 40u);
}

TEST(OperatingSystemName, HostWithoutDosNamesItself) {
  testing::FakeSystem system;
  system.hostName = "Linux 6.1.0-18-amd64";
  EXPECT_EQ(OperatingSystemName(system), "Linux 6.1.0-18-amd64");
  system.hostName = std::string(50, 'L');
  EXPECT_EQ(OperatingSystemName(system), std::string(40, 'L'));
  // The 50-character host name is still set, so this also shows that a DOS answer takes precedence
  // over it.
  system.dos = PlainDos(6, 22);
  EXPECT_EQ(OperatingSystemName(system), "DOS 6.22");
}

}  // namespace
}  // namespace timbrel
