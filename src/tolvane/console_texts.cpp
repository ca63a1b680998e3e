// The banner, the usage text, the run messages and the error report, byte for byte.
#include "tolvane/console_texts.h"

namespace tolvane {

// Begins with CR LF, as the usage text does, so the banner stands apart from whatever was printed
// before it.
std::string_view BannerText() {
  return "\r\n"
         "Tolvane 1.20 f\x81r OS/2\r\n"
         "Konvertiert Mailordner in PM-MAIL-Maildateien.\r\n"
         "Der Mailordner selbst bleibt unveraendert.\r\n";
}

std::string_view UsageText() {
  return "\r\n"
         "Konvertierprogramm f\x81r EMAIL-Dateien:\r\n"
         "Eudora, Netscape, Elm, Exchange -> PM-MAIL\r\n"
         "\r\n"
         "Verwendung:\r\n"
         "tolvane -h                  : Hilfe\r\n"
         "tolvane -nrXX -tYY mailfile : Dateinummer, Dateityp, Maildatei\r\n"
         "\r\n"
         "Bekannte Dateitypen:\r\n"
         "elm, eudora, netscape, exchange\r\n"
         "\r\n"
         "tolvane -nr0 -telm received : Die Datei \"received\" (ELM-Format)\r\n"
         "                              wird konvertiert. Die erste Maildatei\r\n"
         "                              hei\xE1t \"m0000000.msg\".\r\n";
}

std::string MissingFolderLine(std::string_view folder_name) {
  // The folder name stands between double quotes, and the line ends in CR LF.
  std::string line = "Die Datei \"";
  line += folder_name;
  line += "\" existiert nicht!";
  line += kLineEnd;
  return line;
}

std::string CountLine(std::uint64_t count) {
  // E.g. 3 gives Es wurden 3 Mail-Dateien erzeugt! followed by CR LF.
  return "Es wurden " + std::to_string(count) + " Mail-Dateien erzeugt!" + std::string(kLineEnd);
}

std::string ErrorReport(const platform::Failure& failure) {
  std::string report = "Exception occured: " + failure.message;
  // The address part is added only for a nonzero address.
  if (failure.address != 0) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    report += " at $";
    // Eight hex digits, most significant first, taken from the low 32 bits: address 0x1A2B prints
    // as $00001A2B.
    for (int shift = 28; shift >= 0; shift -= 4) report += kHexDigits[(failure.address >> shift) & 0xF];
  }
  report += kLineEnd;
  report += "Program is terminated.";
  // The cut comes before the last line end, so even a long message leaves a report of at most 257
  // bytes that still ends in CR LF.
  if (report.size() > 255) report.resize(255);
  report += kLineEnd;
  return report;
}

platform::ProcessorExceptionReports ProcessorExceptionReports() {
  // Built ahead with address 0, so none of them has an address part.
  return {
      ErrorReport({"Access violation (EAccessViolation)", 0}),
      ErrorReport({"Illegal instruction (EIllegalInstruction)", 0}),
      ErrorReport({"Arithmetic error (EMathError)", 0}),
  };
}

}  // namespace tolvane
