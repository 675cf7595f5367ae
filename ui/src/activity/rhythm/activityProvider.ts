import { RhythmProvider, type RhythmBridge } from "../keys/rhythmProvider";

export interface AggregateStats {
  today_writing_ms: number;
  total_uptime_ms: number;
  longest_continuous_writing_ms: number;
}

// Today's totals of the open project from the statistics database, refreshed
// when a project opens and whenever the activity panel is entered.
export class ActivityProvider extends RhythmProvider {
  aggregate_stats: AggregateStats | null = null;
  projectId: string | null = null;
  private started = false;
  private latest = 0;

  constructor(private readonly bridge: () => RhythmBridge) {
    super();
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.bridge().listen("fsm-state-changed:ui_panel", (payload) => {
      if ((payload as { to?: unknown } | null)?.to !== "Activity") return;
      console.info("[ActivityProvider] Entered Activity panel, refreshing stats...");
      void this.refreshStats();
    });
  }

  setProjectId(projectId: string | null): Promise<void> {
    this.projectId = projectId;
    return this.refreshStats();
  }

  // Only the newest request's reply is kept: a slow older reply (perhaps of
  // the project before) never replaces it.
  async refreshStats(): Promise<void> {
    const projectId = this.projectId;
    if (projectId === null) return;
    const ticket = ++this.latest;
    try {
      const stats = (await this.bridge().invoke("get_wr_aggregate_stats", { projectId })) as AggregateStats;
      if (ticket !== this.latest) return;
      this.aggregate_stats = stats;
      this.notify();
    } catch (error) {
      if (ticket === this.latest) console.error("Failed to refresh aggregate stats", error);
    }
  }
}
