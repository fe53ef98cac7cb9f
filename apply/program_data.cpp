#include "apply/program_data.h"

#include "apply/apply_module.h"
#include "apply/artist_screen.h"
#include "apply/coder_sauce.h"
#include "apply/coder_screen.h"
#include "apply/form_font.h"
#include "apply/general_sauce.h"
#include "apply/general_screen.h"
#include "apply/menu_bar.h"
#include "apply/menu_screen.h"
#include "apply/other_screen.h"
#include "apply/site_screen.h"

namespace zl::apply {

static_assert(MenuScreen.size() == kMenuScreenBytes);
static_assert(MenuBar.size() == kMenuBarBytes);
static_assert(GeneralScreen.size() == kFormScreenBytes && SiteScreen.size() == kFormScreenBytes &&
              ArtistScreen.size() == kFormScreenBytes && CoderScreen.size() == kFormScreenBytes &&
              OtherScreen.size() == kFormScreenBytes);
static_assert(GeneralSauce.size() == kSauceBytes && CoderSauce.size() == kSauceBytes);
static_assert(FormFont.size() == kFormFontBytes);
static_assert(ApplyModule.size() <= 65535);

const ProgramData& BuiltInData() {
  static const ProgramData data{
      .menuScreen = MenuScreen,
      .menuBar = MenuBar,
      .generalScreen = GeneralScreen,
      .generalSauce = GeneralSauce,
      .siteScreen = SiteScreen,
      .artistScreen = ArtistScreen,
      .coderScreen = CoderScreen,
      .coderSauce = CoderSauce,
      .otherScreen = OtherScreen,
      .formFont = FormFont,
      .module = ApplyModule,
  };
  return data;
}

}  // namespace zl::apply
