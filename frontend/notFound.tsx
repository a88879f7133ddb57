import { mountFrame } from "./app/mount";
import { NotFoundView } from "./app/TitleBarView";

void mountFrame(<NotFoundView />);
