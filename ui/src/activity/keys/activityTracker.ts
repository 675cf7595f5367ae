import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";

export interface ActivityTrackerOptions {
  onKeystroke: (count: number) => void;
  // The text is left (its focus lost, or the editor taken down): presses
  // still waiting to be reported should go now.
  onLeave: () => void;
}

export const activityTrackerKey = new PluginKey("activityTrackerPlugin");

// Every fresh key press in the text, composition included, is handed on as
// one stroke; a held key's repeats are not. The key itself goes nowhere and
// is always left to the editor, so counting never changes what a key does.
export const ActivityTracker = Extension.create<ActivityTrackerOptions>({
  name: "activityTracker",
  addOptions() {
    return { onKeystroke: () => undefined, onLeave: () => undefined };
  },
  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin({
        key: activityTrackerKey,
        view: () => ({ destroy: () => options.onLeave() }),
        props: {
          handleDOMEvents: {
            keydown: (_view, event) => {
              if (event.repeat) return false;
              try {
                options.onKeystroke(1);
              } catch (error) {
                console.error("[ActivityTracker] Callback error:", error);
              }
              return false;
            },
            blur: () => {
              options.onLeave();
              return false;
            },
          },
        },
      }),
    ];
  },
});
