/*
 * Binds the command-line options to the fields of a Config. The set is given the address of each
 * field, so the Config has to stay in place until parsing is done.
 */
#include "main/flags.h"

namespace recmux {

void RegisterFlags(FlagSet& set, Config& cfg) {
  AddText(set, "inputPath", &cfg.InputPath, "", "input folder");
  AddText(set, "outputPath", &cfg.OutputPath, "", "output folder");
  AddFlag(set, "disableTranscoding", &cfg.DisableTranscoding, false, "disable transcoding");
  AddFlag(set, "concatM3u8", &cfg.ConcatM3u8, false, "weather concat m3u8s in the same session");
  // The range is not limited here: a 2 is taken as an integer and refused later by the
  // configuration check.
  AddInt(set, "concatStrategy", &cfg.ConcatStrategy, 0,
         "concat m3u8 strategy, 0: crop overlap & fill black frame in the gap between m3u8s, "
         "1: ignore overlap & gap between m3u8s");
  // The parentheses are the full-width U+FF08 and U+FF09.
  AddFlag(set, "ignoreNotExist", &cfg.IgnoreNotExist, false,
          "ignore missing ts file. Otherwise, if any ts file missing in one session,this "
          "session would not generate mp4. \xEF\xBC\x88The missing ts file will be replaced by "
          "black frames\xEF\xBC\x89");
}

}  // namespace recmux
