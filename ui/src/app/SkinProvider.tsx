import { useAtomValue } from "jotai";
import { useEffect } from "react";
import { AmbientLayer } from "../activity/rhythm/AmbientLayer";
import { SkinCatalogue } from "../base/settings/skins";
import { editorBgOpacityAtom, indentThemeAtom, uiStyleAtom, zoomAtom } from "../base/settings/settingsAtoms";
import { applyEditorBgOpacity, applyZoom } from "../base/settings/useAppSettings";

// Keeps the document element's skin and indentation attributes, the page
// zoom and the editor background opacity equal to their atoms, and lays the
// skin's ambient layer under the page.
export function SkinProvider() {
  const skin = useAtomValue(uiStyleAtom);
  const indent = useAtomValue(indentThemeAtom);
  const zoom = useAtomValue(zoomAtom);
  const opacity = useAtomValue(editorBgOpacityAtom);
  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("data-skin", skin);
    root.setAttribute("data-indent-theme", indent);
    return () => {
      root.removeAttribute("data-skin");
      root.removeAttribute("data-indent-theme");
    };
  }, [skin, indent]);
  useEffect(() => applyZoom(zoom), [zoom]);
  useEffect(() => applyEditorBgOpacity(opacity), [opacity]);
  const subscribes = SkinCatalogue.find((entry) => entry.styleValue === skin)?.subscribes ?? [];
  return <AmbientLayer style={skin} subscribes={subscribes} />;
}
