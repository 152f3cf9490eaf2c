/*
 * Turns a skin's XML into a tree of controls. Create loads and parses the bytes, hands the
 * window's own attributes and fonts to the paint manager, then lets CTreeBuilder descend
 * recursively from the first child element it can make a control of. Each control gets its
 * attributes before its children are added. A failure in loading, parsing or finding a root yields
 * null with a message in m_error, while an unknown class deeper in the tree just leaves that
 * element out.
 */
#include "ui/toolkit/skin/CDialogBuilder.h"

#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CContainerUI.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/controls/CHorizontalLayoutUI.h"
#include "ui/toolkit/controls/CLabelUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/menu/CMenuElementUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/controls/CSliderUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/controls/CVerticalLayoutUI.h"

#include <QString>
#include <tinyxml2.h>

namespace {

// Null becomes an empty string: tinyxml2 returns null for an attribute that is absent, such as a
// Font without a name.
std::u16string U16(const char* text) {
    return QString::fromUtf8(text == nullptr ? "" : text).toStdU16String();
}

// Class names are matched exactly, case included. The caller owns the new control; null means the
// toolkit has no such class and the callback may be asked.
CControlUI* MakeKnownControl(const std::u16string& cls) {
    if (cls == u"Control")
        return new CControlUI;
    if (cls == u"Container")
        return new CContainerUI;
    if (cls == u"HorizontalLayout")
        return new CHorizontalLayoutUI;
    if (cls == u"VerticalLayout" || cls == u"Menu")
        return new CVerticalLayoutUI;
    if (cls == u"TabLayout")
        return new CTabLayoutUI;
    if (cls == u"Label" || cls == u"Text")
        return new CLabelUI;
    if (cls == u"Button")
        return new CButtonUI;
    if (cls == u"Option")
        return new COptionUI;
    if (cls == u"Edit")
        return new CEditUI;
    if (cls == u"Combo")
        return new CComboUI;
    if (cls == u"ListLabelElement")
        return new CListLabelElementUI;
    if (cls == u"Slider")
        return new CSliderUI;
    if (cls == u"MenuElement")
        return new CMenuElementUI;
    return nullptr;
}

// Attributes with other names are skipped without an error, so a misspelt one has no effect.
void ApplyWindowAttributes(const tinyxml2::XMLElement* window, CPaintManagerUI* manager) {
    for (const tinyxml2::XMLAttribute* a = window->FirstAttribute(); a != nullptr; a = a->Next()) {
        const std::u16string name = U16(a->Name());
        const std::u16string value = U16(a->Value());
        if (name == u"size") {
            SIZE size = UIAttr::ParseSize(value);
            manager->SetInitSize(size.cx, size.cy);
        } else if (name == u"caption") {
            manager->SetCaptionRect(UIAttr::ParseRect(value));
        } else if (name == u"sizebox") {
            manager->SetSizeBox(UIAttr::ParseRect(value));
        } else if (name == u"mininfo") {
            SIZE size = UIAttr::ParseSize(value);
            manager->SetMinInfo(size.cx, size.cy);
        } else if (name == u"bkcolor") {
            manager->SetBkColor(UIAttr::ParseColor(value));
        } else if (name == u"focuscolor") {
            manager->SetFocusColor(UIAttr::ParseColor(value));
        }
    }
    for (const tinyxml2::XMLElement* font = window->FirstChildElement("Font"); font != nullptr;
         font = font->NextSiblingElement("Font")) {
        // Absent attributes fall back to an empty family, 13 for the size, not bold, id 0 and not
        // the default font. Two fonts without an id are therefore both added under 0.
        UIFont spec{U16(font->Attribute("name")), font->IntAttribute("size", 13),
                    font->BoolAttribute("bold", false)};
        manager->AddFont(font->IntAttribute("id", 0), spec, font->BoolAttribute("default", false));
    }
}

// Carries the callback through the recursion; it is not owned and may be null, in which case
// unknown classes are left out.
class CTreeBuilder {
public:
    explicit CTreeBuilder(IDialogBuilderCallback* callback) : m_callback(callback) {}

    // The control of the element with everything inside it; null when its class is unknown.
    CControlUI* Build(const tinyxml2::XMLElement* element) {
        const std::u16string cls = U16(element->Name());
        CControlUI* control = MakeKnownControl(cls);
        // The callback is asked only after the built-in classes, so it cannot replace one of them.
        if (control == nullptr && m_callback != nullptr) {
            control = m_callback->CreateControl(cls);
        }
        if (control == nullptr) {
            return nullptr;
        }
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr;
             a = a->Next()) {
            // Attributes are applied in document order, so where two of them touch the same
            // property the later one is applied last.
            control->SetAttribute(U16(a->Name()), U16(a->Value()));
        }
        auto* container = dynamic_cast<CContainerUI*>(control);
        for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            // Children of a control that is not a container are not built at all. An unknown child
            // is dropped with everything inside it, but its siblings are still built.
            CControlUI* item = container == nullptr ? nullptr : Build(child);
            if (item != nullptr) {
                container->Add(item);
            }
        }
        return control;
    }

private:
    IDialogBuilderCallback* m_callback;
};

} // namespace

CControlUI* CDialogBuilder::Create(const std::u16string& skinFile, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager) {
    // Drops the message of an earlier call, so after a success the text is empty.
    m_error.clear();
    std::string bytes;
    if (!CPaintManagerUI::LoadSkinFile(skinFile, bytes, &m_error)) {
        return nullptr;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
        m_error =
            u"skin file \"" + skinFile + u"\" is not well-formed XML: " + U16(document.ErrorStr());
        return nullptr;
    }
    const tinyxml2::XMLElement* window = document.RootElement();
    if (window == nullptr || std::string(window->Name()) != "Window") {
        m_error = u"skin file \"" + skinFile + u"\" has no <Window> root element";
        return nullptr;
    }
    // Done before any control is built. The manager keeps these settings even when no root control
    // is found afterwards and null is returned.
    if (manager != nullptr) {
        ApplyWindowAttributes(window, manager);
    }
    CTreeBuilder builder(callback);
    for (const tinyxml2::XMLElement* child = window->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string name = child->Name();
        // Fonts were handled with the window's attributes; they are passed over here so the
        // callback is not asked for a control named Font.
        if (name == "Font") {
            continue;
        }
        // The first element that yields a control becomes the root, and later siblings are
        // ignored. An unknown one is skipped and the next is tried.
        if (CControlUI* root = builder.Build(child)) {
            return root;
        }
    }
    m_error = u"skin file \"" + skinFile + u"\" has no control inside <Window>";
    return nullptr;
}
