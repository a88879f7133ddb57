import { mountFrame } from "./app/mount";
import { RootPage } from "./pages/RootPage";

void mountFrame(<RootPage />);
