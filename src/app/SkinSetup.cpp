/*
 * Points the window toolkit at its skin. The folder path is set first; then the built-in archive
 * is looked up and, when it is found and not empty, handed over.
 */
#include "app/SkinSetup.h"

#include "net/TextHelpers.h"
#include "platform/AppPaths.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CResourceManager.h"
#include "ui/toolkit/skin/ModuleResources.h"

void SetUpSkin() {
    CPaintManagerUI::SetResourceType(UILIB_ZIPRESOURCE);
    // Installed, the skin folder is shared data; portable, it lies beside the program.
    const std::u16string base = IsInstalledLayout() ? Utf8ToUnicode(ResourceDir() + "/")
                                                    : CPaintManagerUI::GetInstancePath();
    CPaintManagerUI::SetResourcePath(base + u"zel2.0skin/");
    HINSTANCE module = CPaintManagerUI::GetResourceDll();
    HRSRC resource = FindResource(module, u"IDR_ZIPRES", u"ZIPRES");
    if (resource == nullptr) {
        // The resource path set above stays in force, so the folder remains the source.
        return;
    }
    const DWORD size = SizeofResource(module, resource);
    if (size != 0) {
        HRSRC loaded = LoadResource(module, resource);
        CPaintManagerUI::SetResourceZip(LockResource(loaded), size);
        // Must follow SetResourceZip, which makes the archive known to the toolkit.
        CResourceManager::GetInstance()->LoadResource(u"res.xml");
    }
    FreeResource(resource);
}
