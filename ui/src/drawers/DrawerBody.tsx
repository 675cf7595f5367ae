import { ScheduleDrawer } from "./ScheduleDrawer";
import { TodoDrawer } from "./TodoDrawer";

// The body of the right-hand drawer: the to-do list or the schedule.
export function DrawerBody({ drawer }: { drawer: "todo" | "schedule" }) {
  return drawer === "todo" ? <TodoDrawer /> : <ScheduleDrawer />;
}
