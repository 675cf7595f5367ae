import { RhythmProvider, type RhythmBridge } from "./rhythmProvider";

// Reports key presses to the core's rhythm engine. It counts nothing itself:
// every figure about typing comes back from the core.
export class KeyProvider extends RhythmProvider {
  constructor(private readonly bridge: () => RhythmBridge) {
    super();
  }

  // Only the press travels, never which key: the core needs the rhythm, and
  // the writer's keystrokes stay on their machine's page.
  async incrementKeys(projectId: string, count = 1, source = "unknown"): Promise<void> {
    try {
      await this.bridge().invoke("wr_push_key", { projectId, count, debugTempId: source });
    } catch (error) {
      console.error("[KeyProvider] wr_push_key failed:", error);
    }
  }
}
