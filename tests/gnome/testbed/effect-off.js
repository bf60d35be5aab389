global.stage.remove_effect_by_name("hueweave-matrix");
"effect off"
