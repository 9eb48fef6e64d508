#pragma once
// The few steps in which the modules' export templates differ, as data. A module passes one of
// these to ROLLCALL_MODULE_EXPORTS (ModuleTemplate.h).
#include "UGlobalVar.h"

// Which caption a display gives the form, from the input goods "FormCaption".
enum class CaptionRule : quint8 {
    FromGoodsWhenPresent,  // "FormCaption" when the parcel holds it, else the caption unchanged
    AlwaysFromGoods,       // "FormCaption", empty when absent
    Unchanged,             // the form's own caption
};

// The window state a modal or non-modal display gives the form.
enum class WindowStateRule : quint8 {
    MaximisedWhenSizeable,  // maximised when TWorkFormBase::IsSizeable(), else normal
    Normal,
};

struct TModuleVariant {
    CaptionRule ModalCaption;
    WindowStateRule ModalWindowState;
    CaptionRule ShowCaption;
    WindowStateRule ShowWindowState;
    bool OpensGlobalBlock;  // DllFormInit maps the global block
    int GlobalBlockSize;    // kGlobalVarSize, or kGlobalVarShortSize
};

// The main window module.
inline constexpr TModuleVariant kVariantMain{CaptionRule::FromGoodsWhenPresent,
                                             WindowStateRule::MaximisedWhenSizeable,
                                             CaptionRule::FromGoodsWhenPresent,
                                             WindowStateRule::MaximisedWhenSizeable,
                                             true,
                                             kGlobalVarSize};
// Roster and Outreach: the caption always comes from the goods.
inline constexpr TModuleVariant kVariantRoster{CaptionRule::AlwaysFromGoods,
                                               WindowStateRule::Normal,
                                               CaptionRule::AlwaysFromGoods,
                                               WindowStateRule::Normal,
                                               true,
                                               kGlobalVarSize};
// Intake, Swipe and Badges: modal displays keep the form's caption.
inline constexpr TModuleVariant kVariantSwipe{CaptionRule::Unchanged,
                                              WindowStateRule::Normal,
                                              CaptionRule::AlwaysFromGoods,
                                              WindowStateRule::Normal,
                                              true,
                                              kGlobalVarSize};
// SnapCheck, ExtraColumn and Attendance: as Swipe, declaring the block without CameraIndex.
inline constexpr TModuleVariant kVariantAttendance{CaptionRule::Unchanged,
                                                   WindowStateRule::Normal,
                                                   CaptionRule::AlwaysFromGoods,
                                                   WindowStateRule::Normal,
                                                   true,
                                                   kGlobalVarShortSize};
// Meeting and Department: as Swipe, without the global block.
inline constexpr TModuleVariant kVariantMeeting{CaptionRule::Unchanged,
                                                WindowStateRule::Normal,
                                                CaptionRule::AlwaysFromGoods,
                                                WindowStateRule::Normal,
                                                false,
                                                kGlobalVarSize};
