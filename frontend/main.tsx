import { mountFrame } from "./app/mount";
import { PlaceholderPage } from "./app/PlaceholderPage";

void mountFrame(<PlaceholderPage />);
